// Exchange-correlation quadrature of a 30-atom molecule: grid construction, tabulation set-up
// and the time of one Kohn-Sham matrix build (density, functional, matrix), restricted and
// unrestricted, on the SG-1 and SG-3 grids.
//   bench-dft <xyz file> <basis library file> <functional> [builds]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "basis/BasisSetData.h"
#include "dft/BeckeIntegrator.h"
#include "dft/XCFunctional.h"
#include "dft/XCMatrix.h"
#include "system/Constants.h"

using namespace vexalo;

namespace {

// Reads the molecule, builds its basis and a made-up density, then runs grid construction, matrix
// set-up and repeated matrix builds for each grid type. The basis, the density and its half are
// made once and shared by all the runs, so the printed energies can be compared between grids and
// spin forms. Each stage is timed by resetting one start point and passing it to the helper below,
// which returns elapsed seconds on a steady clock.
double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench-dft <xyz file> <basis library file> <functional> [builds]\n");
    return 1;
  }
  const int builds = argc > 4 ? std::atoi(argv[4]) : 3;
  std::ifstream in(argv[1]);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  const std::map<std::string, int> Z = {{"H", 1}, {"C", 6}, {"N", 7}, {"O", 8}};
  std::vector<std::string> symbols;
  std::vector<Vec3D> bohr;
  std::vector<int> charges;
  // The two header lines are already consumed and the atom count in them is not used: atoms are
  // read until the file ends, and a line that does not parse, such as a trailing blank one, is
  // skipped.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string s;
    double x, y, z;
    if (!(words >> s >> x >> y >> z)) continue;
    symbols.push_back(s);
    bohr.emplace_back(x * Constants::AngstromToBohr, y * Constants::AngstromToBohr,
                      z * Constants::AngstromToBohr);
    // Throws std::out_of_range for any symbol other than H, C, N and O; the match is
    // case-sensitive.
    charges.push_back(Z.at(s));
  }
  BasisSetData basis;
  basis.Build(symbols, bohr, {argv[2]});
  const int n = basis.GetNumContractedSphGTOs();
  int electrons = 0;
  for (int c : charges) electrons += c;
  // A positive semi-definite density of the right electron count scale (random orbitals): the
  // cost of a build does not depend on the values.
  std::mt19937 gen(1);
  // The distribution's output may differ between standard libraries, so compare E_xc only between
  // runs of the same build.
  std::uniform_real_distribution<double> u(-0.05, 0.05);
  const int nocc = electrons / 2;
  Eigen::MatrixXd C(n, nocc);
  for (int j = 0; j < nocc; ++j)
    for (int i = 0; i < n; ++i) C(i, j) = u(gen) + (i == j ? 1.0 : 0.0);
  // The restricted call gets the full matrix D, the unrestricted one gets half for each spin; the
  // two halves add up to D, so both describe the same closed-shell density.
  Eigen::MatrixXd D = 2.0 * C * C.transpose(), half = 0.5 * D;
  std::printf("%d atoms, %d basis functions, functional %s\n", static_cast<int>(bohr.size()), n,
              argv[3]);
  for (int type : {1, 3}) {
    auto t0 = std::chrono::steady_clock::now();
    BeckeIntegrator grid;
    grid.Initialize(type, bohr, charges);
    double tgrid = Since(t0);
    t0 = std::chrono::steady_clock::now();
    XCMatrix xc(basis.GetMaxL(), basis.GetMaxB());
    xc.Initialize(basis, BasisSetData::Spherical, static_cast<int>(bohr.size()), grid.GetRoots(),
                  grid.GetWeights());
    double tinit = Since(t0);
    double pairs = 0.0;
    // Weights each batch's function count by its points: 100 points with 50 functions and 100 with
    // 30 give 8000, or 40 functions per point over 200 points.
    for (const XCMatrix::Batch& b : xc.Batches)
      pairs += static_cast<double>(b.functions.size()) * (b.end - b.begin);
    std::printf("SG-%d: %d points before the weight threshold, %d kept, %zu batches, "
                "%.1f functions per point; grid %.3f s, set-up %.3f s, %d threads\n",
                type, grid.num_points, xc.NumPoints, xc.Batches.size(), pairs / xc.NumPoints,
                tgrid, tinit, xc.NumThreads);
    for (XCFunctional::SpinForm spin : {XCFunctional::Unpolarized, XCFunctional::Polarized}) {
      XCFunctional f(argv[3], spin);
      Eigen::MatrixXd Va, Vb;
      double best = 1e99, e = 0.0;
      for (int k = 0; k < builds; ++k) {
        t0 = std::chrono::steady_clock::now();
        e = spin == XCFunctional::Unpolarized ? xc.CalcMatrixAndEnergy(f, D, D, Va, Vb)
                                              : xc.CalcMatrixAndEnergy(f, half, half, Va, Vb);
        // The shortest time is kept because other load on the machine can only lengthen a build.
        best = std::min(best, Since(t0));
      }
      std::printf("  %s build: %.3f s (best of %d), E_xc %.8f\n",
                  spin == XCFunctional::Unpolarized ? "restricted  " : "unrestricted", best,
                  builds, e);
    }
  }
  return 0;
}
