// MM benchmark: energy plus gradient of a periodic water box with particle-mesh Ewald, time per
// evaluation. Arguments: directory with water.psf, water.xyz and water.prm; box length;
// cutoff; grid points per axis; number of evaluations per batch. The time printed is that of the
// fastest of five batches, since the machine it runs on is usually shared.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "charmm/CHARMMParameterFiles.h"
#include "charmm/CHARMMPotential.h"
#include "charmm/MolecularMechanicsTopology.h"

using namespace vexalo;

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: bench-mm dir box rcutoff grid evaluations\n");
    return 1;
  }
  const std::string dir = argv[1];
  const double L = std::atof(argv[2]), rc = std::atof(argv[3]);
  const int K = std::atoi(argv[4]), count = std::atoi(argv[5]);
  CHARMMParameterFiles files;
  files.AddFile(dir + "/water.prm");
  MolecularMechanicsTopology top;
  top.LoadFromPSF(dir + "/water.psf");
  CHARMMPotential::CHARMMArgs args;
  args.rcutoff = rc;
  args.rswitch = rc;
  args.use_pbc = true;
  args.lbox[0] = args.lbox[1] = args.lbox[2] = L;
  args.electrostatic = 1;
  args.pmek[0] = args.pmek[1] = args.pmek[2] = K;
  auto t0 = std::chrono::steady_clock::now();
  CHARMMPotential ff;
  ff.Initialize(files, top, args);
  auto t1 = std::chrono::steady_clock::now();
  std::ifstream in(dir + "/water.xyz");
  int n = 0;
  in >> n;
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<Vec3D> x(n), g(n);
  for (auto& p : x) in >> line >> p.x >> p.y >> p.z;
  double e = ff.CalcEnergyGrad(x.data(), g.data());  // builds the pair list
  auto t2 = std::chrono::steady_clock::now();
  auto ms = [](auto u, auto v) { return std::chrono::duration<double, std::milli>(v - u).count(); };
  constexpr int Batches = 5;
  double best = 0.0, worst = 0.0;
  for (int b = 0; b < Batches; ++b) {
    auto u = std::chrono::steady_clock::now();
    for (int k = 0; k < count; ++k) e = ff.CalcEnergyGrad(x.data(), g.data());
    const double t = ms(u, std::chrono::steady_clock::now()) / count;
    best = b == 0 ? t : std::min(best, t);
    worst = b == 0 ? t : std::max(worst, t);
  }
  double b, a, d, i, c, lj;
  ff.GetEnergyComponents(b, a, d, i, c, lj);
  std::printf("atoms %d, threads %d, grid %d^3, rc %.1f A, box %.3f A\n", n, omp_get_max_threads(), K, rc, L);
  std::printf("set-up (incl. FFTW planning): %.1f ms; first evaluation (with pair list): %.1f ms\n",
              ms(t0, t1), ms(t1, t2));
  std::printf("energy + gradient: %.2f ms per evaluation (best of %d batches of %d; slowest %.2f)\n",
              best, Batches, count, worst);
  std::printf("energies (kcal/mol): bond %.6f angle %.6f coulomb %.6f lj %.6f total %.6f\n", b, a, c, lj, e);
  return 0;
}
