// The pairs of the real-space loops against brute force, and the tabulated Ewald real-space
// terms, inside and beyond the table's reach, against closed forms.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "CharmmTestSupport.h"

using namespace vexalo;
using charmm_test::DataPath;

namespace {

struct Water64 {
  CHARMMParameterFiles files;
  MolecularMechanicsTopology top;
  CHARMMPotential ff;
  std::vector<Vec3D> x;
  Water64() {
    files.AddFile(DataPath("water.prm"));
    top.LoadFromPSF(DataPath("water64.psf"));
    CHARMMPotential::CHARMMArgs a;
    a.rcutoff = 8.0;
    a.rswitch = 6.5;
    a.use_pbc = true;
    a.lbox[0] = a.lbox[1] = a.lbox[2] = 16.0;
    a.electrostatic = 0;  // the cutoff scheme: the same lists, no mesh to set up
    ff.Initialize(files, top, a);
    x = charmm_test::ReadXYZ(DataPath("water64.xyz"));
  }
  // Per atom i, every j < i within the list radius (minimum image) that is neither bonded to i
  // nor the far end of an angle with it, ascending.
  std::vector<std::vector<int>> BruteForce(const std::vector<Vec3D>& y, double rl = 8.0 + 2.5,
                                           double L = 16.0) const {
    std::set<std::pair<int, int>> excluded;
    for (const auto& b : top.GetBonds()) excluded.insert({std::max(b[0], b[1]), std::min(b[0], b[1])});
    for (const auto& t : top.GetAngles()) excluded.insert({std::max(t[0], t[2]), std::min(t[0], t[2])});
    std::vector<std::vector<int>> out(y.size());
    for (size_t i = 0; i < y.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        double d[3] = {y[i].x - y[j].x, y[i].y - y[j].y, y[i].z - y[j].z};
        for (double& c : d) c -= L * std::round(c / L);
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > rl * rl) continue;
        if (excluded.count({static_cast<int>(i), static_cast<int>(j)})) continue;
        out[i].push_back(static_cast<int>(j));
      }
    return out;
  }
  std::vector<std::vector<int>> Rows() const {
    std::vector<std::vector<int>> rows(x.size());
    for (size_t i = 0; i < x.size(); ++i)
      rows[i].assign(ff.short_pairs.begin() + ff.short_pair_start[i],
                     ff.short_pairs.begin() + ff.short_pair_start[i + 1]);
    return rows;
  }
  std::vector<std::vector<int>> PrunedRows() const {
    std::vector<std::vector<int>> rows(x.size());
    for (size_t i = 0; i < x.size(); ++i)
      rows[i].assign(ff.inner_pairs.begin() + ff.short_pair_start[i],
                     ff.inner_pairs.begin() + ff.inner_pair_end[i]);
    return rows;
  }
};

}  // namespace

TEST(ShortRangePairs, ArePartnersBelowEachAtomWithoutTheExcludedOnes) {
  struct Case {
    const char* name;
    double shift;       // moved along x: atom 5 by this much, every other atom by a tenth of it
    bool other_caller;  // the pair list rebuilt first through the list's other entry point
  } cases[] = {{"fresh lists", 0.0, false},
               {"moved past half the skin", 1.3, false},
               {"list rebuilt by another caller", 1.3, true}};
  for (const Case& c : cases) {
    Water64 w;
    w.ff.UpdateShortRangePairs(w.x.data());
    for (size_t i = 0; i < w.x.size(); ++i) w.x[i].x += (i == 5 ? 1.0 : 0.1) * c.shift;
    if (c.other_caller) w.ff.UpdatePairList(w.x.data());
    w.ff.UpdateShortRangePairs(w.x.data());
    EXPECT_EQ(w.Rows(), w.BruteForce(w.x)) << c.name;
  }
}

// The pruned pairs the real-space loops read hold every pair within the cutoff, in the order of
// the short-range pairs, after moves and box changes that do and do not call for a new pruning.
TEST(ShortRangePairs, PrunedPairsHoldEveryPairWithinTheCutoff) {
  struct Case {
    const char* name;
    double shift;  // every third atom moved along x by this much
    double grow;   // the box edges grown by this much, the positions scaled with them
  } cases[] = {{"fresh lists", 0.0, 0.0},
               {"moved within half the inner skin", 0.39, 0.0},
               {"moved past half the inner skin, within half the outer one", 1.2, 0.0},
               {"box grown and moved", 0.3, 0.2}};
  for (const Case& c : cases) {
    Water64 w;
    w.ff.UpdateShortRangePairs(w.x.data());
    const double L = 16.0 + c.grow;
    for (size_t i = 0; i < w.x.size(); ++i) {
      if (i % 3 == 0) w.x[i].x += c.shift;
      w.x[i] = Vec3D(w.x[i].x * L / 16.0, w.x[i].y * L / 16.0, w.x[i].z * L / 16.0);
    }
    for (int a = 0; a < 3; ++a) {
      w.ff.box[a] = L;
      w.ff.inv_box[a] = 1.0 / L;
    }
    w.ff.UpdateShortRangePairs(w.x.data());
    const auto pruned = w.PrunedRows(), outer = w.Rows(), within = w.BruteForce(w.x, 8.0, L);
    for (size_t i = 0; i < w.x.size(); ++i) {
      EXPECT_TRUE(std::is_sorted(pruned[i].begin(), pruned[i].end())) << c.name << ", atom " << i;
      EXPECT_TRUE(std::includes(outer[i].begin(), outer[i].end(), pruned[i].begin(), pruned[i].end()))
          << c.name << ", atom " << i;
      EXPECT_TRUE(std::includes(pruned[i].begin(), pruned[i].end(), within[i].begin(), within[i].end()))
          << c.name << ", atom " << i;
    }
  }
}

// Two charges in a periodic box under PME: the real-space Coulomb term C erfc(beta r)/r and
// plain Lennard-Jones (the pair lies before the switching window), with the force along the
// pair, at distances inside the kernel's table and closer than its reach (half an Angstrom).
TEST(EwaldRealSpace, PairTermsFromClosedFormsInsideAndBeyondTheTable) {
  CHARMMParameterFiles files;
  files.filenames.push_back("test.prm");
  files.Parse("NONBONDED\nA 0.0 -0.2 1.8\nB 0.0 -0.1 1.6\n");
  MolecularMechanicsTopology top;
  for (const char* type : {"A", "B"}) {
    MolecularMechanicsTopology::Atom a;
    a.name = a.type = type;
    a.charge = type[0] == 'A' ? 0.4 : -0.7;
    a.mass = 12.0;
    a.residue_id = 1;
    top.atoms.push_back(a);
  }
  CHARMMPotential::CHARMMArgs args;
  args.rcutoff = 9.0;
  args.rswitch = 8.0;
  args.use_pbc = true;
  args.lbox[0] = args.lbox[1] = args.lbox[2] = 20.0;
  args.electrostatic = 1;
  args.pmek[0] = args.pmek[1] = args.pmek[2] = 8;  // only the real-space part is looked at
  CHARMMPotential ff;
  ff.Initialize(files, top, args);
  const double beta = ff.ewald_beta, C = 332.063711 * 0.4 * -0.7;
  const double eps = std::sqrt(0.2 * 0.1), Rmin = 3.4;
  auto energy = [&](double r) {
    const double x6 = std::pow(Rmin / r, 6);
    return C * std::erfc(beta * r) / r + eps * (x6 * x6 - 2.0 * x6);
  };
  for (double r : {0.3, 0.45, 1.0, 2.5, 5.0, 7.9}) {
    std::vector<Vec3D> x = {Vec3D(1.0, 2.0, 3.0), Vec3D(1.0 + 0.6 * r, 2.0 + 0.8 * r, 3.0)};
    std::vector<Vec3D> g(2);
    ff.coulomb_energy = ff.lj_energy = 0.0;
    ff.CalcEwaldShortNonbondedEnergyGradForAllPairs(x.data(), g.data());
    const double e = energy(r);
    EXPECT_NEAR(ff.coulomb_energy + ff.lj_energy, e, 1e-10 * std::max(std::fabs(e), 0.1)) << r;
    const double h = 1e-6 * r;
    const double dEdr = (energy(r + h) - energy(r - h)) / (2.0 * h);
    EXPECT_NEAR(g[1].x, 0.6 * dEdr, 1e-6 * std::fabs(dEdr)) << r;
    EXPECT_NEAR(g[1].y, 0.8 * dEdr, 1e-6 * std::fabs(dEdr)) << r;
    EXPECT_EQ(g[0].y, -g[1].y) << r;
  }
}
