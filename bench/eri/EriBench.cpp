// Repulsion-integral benchmark: times GTOElectronRepulsionIntegral::Calc over the shell quartets
// of real basis sets, class by class, and, when built with libint2, the same contracted quartets
// through libint2's Coulomb engine, printing integrals per second and the time ratio.
//
//   eri-bench [max quartets per class] [--deriv] [--only SYSTEM]
// (--deriv also times CalcFirstDeriv (the table path), the generic derivative path and, when
// built with libint2, libint2's first derivatives (classes up to g, the limit of Debian's
// build), and prints a second table per system: derivative quartets per second and each
// path's time relative to Calc of the same quartets.)
//
// Systems: a water trimer in cc-pVTZ, one water in cc-pV5Z (g and h shells) and the
// adenine-thymine pair in def2-SVP (data/ beside this file); the basis sets come from the
// repository's library.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/ContractedGaussianBasisBlock.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOPairData.h"
#include "basis/GTOQuartetData.h"

#ifdef TARNU_BENCH_LIBINT2
#include <libint2.hpp>
#endif

using namespace vexalo;

namespace {

const double AngstromToBohr = 1.88972612546;
const int Repeats = 3;

struct System {
  std::string name, basis;
  std::vector<std::string> symbols;
  std::vector<Vec3D> coords;  // Bohr
};

System ReadXYZ(const std::string& name, const std::string& path, const std::string& basis) {
  System s{name, basis, {}, {}};
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  int n = 0;
  std::string line;
  std::getline(in, line);
  n = std::atoi(line.c_str());
  std::getline(in, line);
  for (int i = 0; i < n && std::getline(in, line); ++i) {
    std::istringstream ls(line);
    std::string sym;
    double x, y, z;
    ls >> sym >> x >> y >> z;
    s.symbols.push_back(sym);
    s.coords.push_back(Vec3D(x * AngstromToBohr, y * AngstromToBohr, z * AngstromToBohr));
  }
  return s;
}

System WaterTrimer(const std::string& basis) {
  // Three waters of the reference geometry on a triangle of side 2.9 Angstrom.
  System s{"(H2O)3", basis, {}, {}};
  const double off[3][3] = {{0.0, 0.0, 0.0}, {2.9, 0.0, 0.3}, {1.45, 2.51, -0.2}};
  const double atom[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.757, 0.587}, {0.0, -0.757, 0.587}};
  const char* sym[3] = {"O", "H", "H"};
  for (int m = 0; m < 3; ++m)
    for (int a = 0; a < 3; ++a) {
      // Rotate each molecule a little so that no two are parallel.
      double c = std::cos(0.7 * m), sn = std::sin(0.7 * m);
      double x = atom[a][0] * c - atom[a][1] * sn, y = atom[a][0] * sn + atom[a][1] * c;
      s.symbols.push_back(sym[a]);
      s.coords.push_back(Vec3D((x + off[m][0]) * AngstromToBohr, (y + off[m][1]) * AngstromToBohr,
                               (atom[a][2] + off[m][2]) * AngstromToBohr));
    }
  return s;
}

int NumCart(int l) { return (l + 1) * (l + 2) / 2; }

struct ClassTimes {
  long quartets = 0;
  double integrals = 0;
  double seconds = 0;
  double libintSeconds = 0;
  double derivSeconds = 0;
  double genericSeconds = 0;
  double libintDerivSeconds = 0;  // 0: not timed
  double checksum = 0, libintChecksum = 0;  // keep the results live
};

#ifdef TARNU_BENCH_LIBINT2
// One libint2 shell per contracted function of a block, with the block's normalised
// coefficients divided back by the primitive normalisation (libint2 applies its own).
std::vector<libint2::Shell> ToLibint(ContractedGaussianBasisBlock const& b) {
  std::vector<libint2::Shell> out;
  const int l = b.GetL(), K = b.GetK();
  for (int f = 0; f < b.GetB(); ++f) {
    libint2::svector<double> e, c;
    for (int k = 0; k < K; ++k) {
      const double a = b.GetExponents()[k];
      e.push_back(a);
      c.push_back(b.GetCoefficients()[f * K + k] /
                  (std::pow(2 * a / M_PI, 0.75) * std::pow(4 * a, 0.5 * l)));
    }
    Vec3D const& o = b.GetCenter();
    out.push_back(libint2::Shell{e, {{l, false, c}}, {{o.x, o.y, o.z}}});
  }
  return out;
}
#endif

void Run(System const& sys, long maxPerClass, const std::string& dataDir, bool withDerivatives) {
  BasisSetData basis;
  basis.Build(sys.symbols, sys.coords, {dataDir + "/basis/" + sys.basis});
  auto const& blocks = basis.GetContractedGaussianBlocks();
  const int nb = static_cast<int>(blocks.size());
  std::vector<GTOPairData> pairs;
  pairs.reserve(static_cast<size_t>(nb) * (nb + 1) / 2);
  for (int i = 0; i < nb; ++i)
    for (int j = 0; j <= i; ++j) pairs.emplace_back(blocks[i], blocks[j]);
  std::printf("\n%s / %s: %zu atoms, %d blocks, %d Cartesian functions, max l %d, max B %d, "
              "%zu pairs\n",
              sys.name.c_str(), sys.basis.c_str(), sys.symbols.size(), nb,
              basis.GetNumContractedCRTGTOs(), basis.GetMaxL(), basis.GetMaxB(), pairs.size());

  // Quartets grouped by class (la lb|lc ld) in the quartet's own order, at most maxPerClass
  // each, taken with a stride over all pair-pair combinations so that they spread over the
  // molecule.
  const size_t np = pairs.size();
  std::map<std::array<int, 4>, long> counts;
  for (size_t i = 0; i < np; ++i)
    for (size_t j = 0; j <= i; ++j) {
      const GTOPairData& a = pairs[i].pairType >= pairs[j].pairType ? pairs[i] : pairs[j];
      const GTOPairData& b = pairs[i].pairType >= pairs[j].pairType ? pairs[j] : pairs[i];
      counts[{a.la, a.lb, b.la, b.lb}]++;
    }
  std::map<std::array<int, 4>, std::vector<std::pair<int, int>>> chosen;
  std::map<std::array<int, 4>, long> seen;
  for (size_t i = 0; i < np; ++i)
    for (size_t j = 0; j <= i; ++j) {
      const GTOPairData& a = pairs[i].pairType >= pairs[j].pairType ? pairs[i] : pairs[j];
      const GTOPairData& b = pairs[i].pairType >= pairs[j].pairType ? pairs[j] : pairs[i];
      std::array<int, 4> key{a.la, a.lb, b.la, b.lb};
      const long n = counts[key];
      const long stride = std::max(1L, n / maxPerClass);
      if (seen[key]++ % stride == 0 && static_cast<long>(chosen[key].size()) < maxPerClass)
        chosen[key].push_back({static_cast<int>(i), static_cast<int>(j)});
    }

  GTOElectronRepulsionIntegral eri(basis.GetMaxL(), basis.GetMaxB());
  const int ml = basis.GetMaxL(), mb = basis.GetMaxB();
  std::vector<double> out(static_cast<size_t>(std::pow(mb, 4)) *
                          static_cast<size_t>(std::pow(NumCart(ml), 4)));
  std::vector<double> deriv(withDerivatives ? 9 * out.size() : 0);
#ifdef TARNU_BENCH_LIBINT2
  libint2::initialize();
  int maxK = 1;
  for (auto const& b : blocks) maxK = std::max(maxK, b.GetK());
  libint2::Engine engine(libint2::Operator::coulomb, maxK, ml, 0);
  engine.set_precision(0.0);
  engine.set(libint2::CartesianShellNormalization::uniform);
  // First derivatives: Debian's libint2 has them up to g shells.
  const int derivL = std::min(ml, 4);
  libint2::Engine dengine(libint2::Operator::coulomb, maxK, derivL, 1);
  dengine.set_precision(0.0);
  dengine.set(libint2::CartesianShellNormalization::uniform);
  std::vector<std::vector<libint2::Shell>> lshells;
  for (auto const& b : blocks) lshells.push_back(ToLibint(b));
#endif
  // Block indices of each pair in its own order (A first).
  std::vector<std::array<int, 2>> pairBlocks;
  for (int i = 0; i < nb; ++i)
    for (int j = 0; j <= i; ++j) {
      const bool swap = blocks[i].GetL() < blocks[j].GetL();
      pairBlocks.push_back(swap ? std::array<int, 2>{j, i} : std::array<int, 2>{i, j});
    }

  std::printf("%-12s %9s %12s %14s %12s %14s %8s%s\n", "class", "quartets", "integrals",
              "ints/s", "libint2 s", "libint2 ints/s", "ratio",
              withDerivatives ? "  deriv/energy" : "");
  ClassTimes all;
  std::vector<std::pair<std::string, ClassTimes>> derivRows;
  for (auto& [key, list] : chosen) {
    ClassTimes t;
    std::vector<std::unique_ptr<GTOQuartetData>> quartets;
    for (auto& pr : list) {
      const GTOPairData& a = pairs[pr.first].pairType >= pairs[pr.second].pairType
                                 ? pairs[pr.first]
                                 : pairs[pr.second];
      const GTOPairData& b = &a == &pairs[pr.first] ? pairs[pr.second] : pairs[pr.first];
      quartets.emplace_back(new GTOQuartetData());
      quartets.back()->Build(a, b);
    }
    // Warm-up, then timing of the whole list; each engine is timed Repeats times, alternating
    // with the other, and the shortest time counts (the machine may be shared).
    eri.Calc(*quartets[0], out.data());
    t.seconds = t.libintSeconds = t.derivSeconds = t.genericSeconds = t.libintDerivSeconds = 1e300;
    for (int rep = 0; rep < Repeats; ++rep) {
      auto t0 = std::chrono::steady_clock::now();
      for (auto& q : quartets) {
        eri.Calc(*q, out.data());
        t.checksum += out[0];
      }
      auto t1 = std::chrono::steady_clock::now();
      t.seconds = std::min(t.seconds, std::chrono::duration<double>(t1 - t0).count());
      if (withDerivatives) {
        auto d0 = std::chrono::steady_clock::now();
        for (auto& q : quartets) {
          eri.CalcFirstDeriv(*q, out.data(), deriv.data());
          t.checksum += deriv[0];
        }
        auto d1 = std::chrono::steady_clock::now();
        t.derivSeconds = std::min(t.derivSeconds, std::chrono::duration<double>(d1 - d0).count());
        auto g0 = std::chrono::steady_clock::now();
        for (auto& q : quartets) {
          eri.CalcFirstDeriv_Generic(*q, out.data(), deriv.data());
          t.checksum += deriv[0];
        }
        auto g1 = std::chrono::steady_clock::now();
        t.genericSeconds =
            std::min(t.genericSeconds, std::chrono::duration<double>(g1 - g0).count());
      }
#ifdef TARNU_BENCH_LIBINT2
      const auto& buf = engine.results();
      auto l0 = std::chrono::steady_clock::now();
      for (auto& pr : list) {
        const bool firstIsBra = pairs[pr.first].pairType >= pairs[pr.second].pairType;
        const auto& pa = pairBlocks[firstIsBra ? pr.first : pr.second];
        const auto& pb = pairBlocks[firstIsBra ? pr.second : pr.first];
        for (auto const& A : lshells[pa[0]])
          for (auto const& B : lshells[pa[1]])
            for (auto const& C : lshells[pb[0]])
              for (auto const& D : lshells[pb[1]]) {
                engine.compute(A, B, C, D);
                if (buf[0]) t.libintChecksum += buf[0][0];
              }
      }
      auto l1 = std::chrono::steady_clock::now();
      t.libintSeconds = std::min(t.libintSeconds, std::chrono::duration<double>(l1 - l0).count());
      if (withDerivatives && *std::max_element(key.begin(), key.end()) <= derivL) {
        const auto& dbuf = dengine.results();
        auto m0 = std::chrono::steady_clock::now();
        for (auto& pr : list) {
          const bool firstIsBra = pairs[pr.first].pairType >= pairs[pr.second].pairType;
          const auto& pa = pairBlocks[firstIsBra ? pr.first : pr.second];
          const auto& pb = pairBlocks[firstIsBra ? pr.second : pr.first];
          for (auto const& A : lshells[pa[0]])
            for (auto const& B : lshells[pa[1]])
              for (auto const& C : lshells[pb[0]])
                for (auto const& D : lshells[pb[1]]) {
                  dengine.compute(A, B, C, D);
                  if (dbuf[0]) t.libintChecksum += dbuf[0][0];
                }
        }
        auto m1 = std::chrono::steady_clock::now();
        t.libintDerivSeconds =
            std::min(t.libintDerivSeconds, std::chrono::duration<double>(m1 - m0).count());
      }
#else
      t.libintSeconds = 0;
#endif
    }
    if (t.libintDerivSeconds >= 1e300) t.libintDerivSeconds = 0;
    t.quartets = static_cast<long>(quartets.size());
    for (auto& q : quartets) t.integrals += double(q->numFuncQuartets) * q->numCRTQuartet;
    if (!withDerivatives) t.derivSeconds = 0;
    char name[32];
    std::snprintf(name, sizeof name, "(%c%c|%c%c)", "spdfghi"[key[0]], "spdfghi"[key[1]],
                  "spdfghi"[key[2]], "spdfghi"[key[3]]);
    std::printf("%-12s %9ld %12.0f %14.4g %12.4g %14.4g %8.2f", name, t.quartets, t.integrals,
                t.integrals / t.seconds, t.libintSeconds,
                t.libintSeconds > 0 ? t.integrals / t.libintSeconds : 0.0,
                t.libintSeconds > 0 ? t.libintSeconds / t.seconds : 0.0);
    if (withDerivatives) std::printf("  %12.2f", t.derivSeconds / t.seconds);
    std::printf("\n");
    if (withDerivatives) derivRows.push_back({name, t});
    all.quartets += t.quartets;
    all.integrals += t.integrals;
    all.seconds += t.seconds;
    all.libintSeconds += t.libintSeconds;
  }
  std::printf("%-12s %9ld %12.0f %14.4g %12.4g %14.4g %8.2f\n", "all", all.quartets, all.integrals,
              all.integrals / all.seconds, all.libintSeconds,
              all.libintSeconds > 0 ? all.integrals / all.libintSeconds : 0.0,
              all.libintSeconds > 0 ? all.libintSeconds / all.seconds : 0.0);
  std::printf("(ratio = libint2 time / this engine's time; above 1 this engine is faster)\n");
  if (withDerivatives) {
    // First derivatives: quartets per second of the table path, and the time of each path
    // relative to Calc on the same quartets.
    std::printf("\nfirst derivatives\n%-12s %9s %14s %14s %10s %10s %10s %12s\n", "class",
                "quartets", "deriv quart/s", "deriv ints/s", "table/Calc", "gener/Calc",
                "lib2/Calc", "gener/table");
    ClassTimes sum;
    double sumLibE = 0, sumLibD = 0;  // over the classes libint2 timed
    for (auto const& [name, t] : derivRows) {
      std::printf("%-12s %9ld %14.4g %14.4g %10.2f %10.2f ", name.c_str(), t.quartets,
                  t.quartets / t.derivSeconds, t.integrals / t.derivSeconds,
                  t.derivSeconds / t.seconds, t.genericSeconds / t.seconds);
      if (t.libintDerivSeconds > 0)
        std::printf("%10.2f", t.libintDerivSeconds / t.seconds);
      else
        std::printf("%10s", "-");
      std::printf(" %12.2f\n", t.genericSeconds / t.derivSeconds);
      sum.quartets += t.quartets;
      sum.integrals += t.integrals;
      sum.seconds += t.seconds;
      sum.derivSeconds += t.derivSeconds;
      sum.genericSeconds += t.genericSeconds;
      if (t.libintDerivSeconds > 0) {
        sumLibE += t.derivSeconds;
        sumLibD += t.libintDerivSeconds;
      }
    }
    std::printf("%-12s %9ld %14.4g %14.4g %10.2f %10.2f %10s %12.2f\n", "all", sum.quartets,
                sum.quartets / sum.derivSeconds, sum.integrals / sum.derivSeconds,
                sum.derivSeconds / sum.seconds, sum.genericSeconds / sum.seconds, "",
                sum.genericSeconds / sum.derivSeconds);
    if (sumLibD > 0)
      std::printf("libint2 first derivatives / table path, over the classes libint2 covers: %.2f\n",
                  sumLibD / sumLibE);
  }
#ifdef TARNU_BENCH_LIBINT2
  libint2::finalize();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  long maxPerClass = 4000;
  bool withDerivatives = false;
  std::string only;  // --only NAME: just that system (for profiling)
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--deriv")
      withDerivatives = true;
    else if (std::string(argv[i]) == "--only" && i + 1 < argc)
      only = argv[++i];
    else
      maxPerClass = std::atol(argv[i]);
  }
  const std::string dataDir = TARNU_SOURCE_DIR "/data";
  std::vector<System> systems;
  systems.push_back(WaterTrimer("cc-pvtz"));
  System water = WaterTrimer("cc-pv5z");
  water.name = "H2O";
  water.symbols.resize(3);
  water.coords.resize(3);
  systems.push_back(water);
  systems.push_back(ReadXYZ("adenine-thymine",
                            TARNU_SOURCE_DIR "/bench/eri/data/adenine-thymine.xyz", "def2-svp"));
  for (auto const& sys : systems)
    if (only.empty() || only == sys.name) Run(sys, maxPerClass, dataDir, withDerivatives);
  return 0;
}
