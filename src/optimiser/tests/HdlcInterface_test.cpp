// The coordinate layer's HDLC interface: residues from the per-atom codes, the layout and the
// weights of the optimisation vector, the transforms of one structure with fixed coordinates
// held, the failure gauge across rebuilds, and the messages of misuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_interface_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

// Five atoms in Angstrom, no two closer than 1.3.
const std::vector<double> kFive = {0.0, 0.0, 0.0, 1.1, 0.2, -0.1, -0.4, 1.5, 0.3,
                                   1.5, 1.4, 0.6, -1.2, -0.9, 1.0};

// Runs the interface against the process-wide hdlc and glob, so SetUp and TearDown bracket each
// test with a fresh hdlc_ctrl and released arrays. The helpers stack up: Globals fills glob, Init
// calls it and registers atoms and constraints, Build calls Init and goes on to the counts, the
// coordinates and the weights. Forward relies on the nivar and nicore that Build stored, so it
// comes after Build.
class HdlcInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    // pi is an assignable global here, so it gets its value before the test body makes any
    // geometry call.
    pi = 3.141592653589793;
    hdlc = hdlc_ctrl{};
  }

 public:
  // Also runs after tests that never initialised HDLC, such as the uninitialised misuse cases, so
  // rv_hdlc_destroy has to accept that state. It goes before the assignment of a blank hdlc_ctrl,
  // while the state it has to release is still there.
  void TearDown() override {
    rv_hdlc_destroy();
    hdlc = hdlc_ctrl{};
    // A test that skips Globals, such as the no_atoms case, leaves these arrays unallocated, hence
    // the check before each release.
    for (Array<int32_t>* a : {&glob.atom_spec, &glob.micspec, &glob.znuc})
      if (a->allocated()) deallocate_i1(*a);
    if (glob.weight.allocated()) deallocate_r1(glob.weight);
    glob.nat = 0;
  }
  // The global per-atom arrays that the counts read; every atom inner, charge 6, weight
  // 1 + atom / 10 so that the weights tell the atoms apart.
  void Globals(const std::vector<int32_t>& codes) {
    // The atom count comes from the length of the code list and sizes the four arrays, so it is
    // set before them. TearDown puts it back to 0.
    glob.nat = static_cast<int32_t>(codes.size());
    allocate_i1(glob.atom_spec, glob.nat);
    allocate_i1(glob.micspec, glob.nat);
    allocate_i1(glob.znuc, glob.nat);
    allocate_r1(glob.weight, glob.nat);
    for (int32_t i = 1; i <= glob.nat; ++i) {
      // The glob arrays count atoms from 1 and the vector from 0, hence the shift by one.
      glob.atom_spec(i) = codes[static_cast<size_t>(i - 1)];
      glob.micspec(i) = 1;
      glob.znuc(i) = 6;
      glob.weight(i) = 1.0 + 0.1 * i;
    }
  }
  // Each constraint is a record of five integers: its type, then up to four atom numbers counted
  // from 1, padded with zeros. {1, 1, 2, 0, 0} is the bond 1-2 and {2, 1, 2, 3, 0} the angle over
  // atoms 1, 2 and 3.
  void Init(const std::vector<int32_t>& codes, const std::vector<std::array<int32_t, 5>>& cons,
            int32_t type = 1) {
    Globals(codes);
    std::vector<int32_t> flat;
    for (const auto& c : cons) flat.insert(flat.end(), c.begin(), c.end());
    // Keeps the vector non-empty, so data() points at a real element even without constraints. The
    // count passed below is cons.size(), so this extra zero belongs to no record.
    flat.push_back(0);
    const int32_t zero[2] = {0, 0};
    rv_hdlc_init(glob.nat, glob.atom_spec.data(), type, static_cast<int32_t>(cons.size()),
                 flat.data(), 0, zero);
  }
  // init, counts, create and weights, the way the coordinate dispatch sets HDLC up.
  void Build(const std::vector<int32_t>& codes, const std::vector<std::array<int32_t, 5>>& cons,
             const std::vector<double>& xyz, int32_t type = 1) {
    // The order matters: the counts need the codes and constraints that Init registers, and
    // rv_hdlc_create takes the inner count nicore as an argument.
    Init(codes, cons, type);
    rv_hdlc_get_nivar(0, nivar);
    rv_hdlc_get_nivar(1, nicore);
    rv_hdlc_create(glob.nat, nicore, glob.atom_spec.data(), glob.micspec.data(), glob.znuc.data(),
                   1, xyz.data(), glob.weight.data());
    // Starts from -1, a value no weight here can have, so an entry that rv_hdlc_getweight leaves
    // out fails the checks on the weights.
    weights.assign(static_cast<size_t>(nivar), -1.0);
    rv_hdlc_getweight(glob.nat, nivar, nicore, glob.micspec.data(), glob.weight.data(),
                      weights.data());
  }
  void Forward(const std::vector<double>& x, const std::vector<double>& g, std::vector<double>& q,
               std::vector<double>& gq) {
    // Both results are resized and zeroed to nivar here, so callers may pass empty vectors or
    // reuse old ones. x and g stay Cartesian, three values per atom with frozen atoms included.
    q.assign(static_cast<size_t>(nivar), 0.0);
    gq.assign(static_cast<size_t>(nivar), 0.0);
    rv_hdlc_xtoi(glob.nat, nivar, nicore, glob.micspec.data(), x.data(), g.data(), q.data(),
                 gq.data());
  }
  // Copies the per-atom residue numbers into a vector counted from 0, so a whole list can be
  // compared at once.
  std::vector<int32_t> Resn() const {
    return std::vector<int32_t>(hdlc.resn.data(), hdlc.resn.data() + hdlc.resn.size());
  }
  // Zero until Build fills them; a test that stops at Init cannot use Forward.
  int32_t nivar = 0, nicore = 0;
  std::vector<double> weights;
};

// Atoms a and b count from 1, as in the constraint records, while x is indexed from 0.
double Distance(const std::vector<double>& x, int a, int b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += std::pow(x[3 * (a - 1) + k] - x[3 * (b - 1) + k], 2);
  return std::sqrt(s);
}

// Input codes per atom, the residue number expected for each atom, and the atoms expected in each
// residue. The numbers in members count atoms from 1.
struct GroupCase {
  const char* name;
  std::vector<int32_t> codes;
  std::vector<int32_t> resn;
  std::vector<std::vector<int32_t>> members;
};

class ResidueGroups : public HdlcInterface, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(ResidueGroups, FollowFirstAppearanceAndDropSingleAtoms) {
  const GroupCase& c = GetParam();
  Init(c.codes, {});
  EXPECT_EQ(Resn(), c.resn);
  // Residues count from 1 and entry 0 of hdlc.res is unused, so the vector is one longer than the
  // number of residues.
  ASSERT_EQ(hdlc.res.size(), c.members.size() + 1);
  for (size_t r = 0; r < c.members.size(); ++r) {
    const residue_type& res = hdlc.res[r + 1];
    EXPECT_EQ(res.number, static_cast<int32_t>(r + 1));
    EXPECT_EQ(std::vector<int32_t>(res.at.data(), res.at.data() + res.natom), c.members[r]);
  }
  // The failure gauges count residues from 1 and have to start at 0, as no conversion has run yet.
  for (int32_t k = 1; k <= hdlc.err_cnt.extent(1); ++k) EXPECT_EQ(hdlc.err_cnt(k), 0);
}

// In two_groups code 7 appears first, at atom 2, so atoms 2 and 4 become residue 1 and code 3
// becomes residue 2, although 3 is the smaller code. In single_atom_group code 9 has one atom and
// turns into 0, which makes that atom Cartesian. Negative codes come through unchanged and join no
// residue.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResidueGroups,
    ::testing::Values(GroupCase{"two_groups", {0, 7, 3, 7, 0, 3}, {0, 1, 2, 1, 0, 2}, {{2, 4}, {3, 6}}},
                      GroupCase{"single_atom_group", {5, 5, 9}, {1, 1, 0}, {{1, 2}}},
                      GroupCase{"frozen_codes_kept", {1, -2, 1, -1}, {1, -2, 1, -1}, {{1, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HdlcInterface, LayoutWithAFrozenAtomAndABond) {
  // Codes (1, 1, -1, 0), bond 1-2: 3 x 4 - 1 - 3 = 8 variables, residue at 1..5, atom 4 at 6..8.
  const std::vector<double> x(kFive.begin(), kFive.begin() + 12);
  Build({1, 1, -1, 0}, {{1, 1, 2, 0, 0}}, x);
  EXPECT_EQ(hdlc.nfrozen, 1);
  EXPECT_EQ(Resn(), (std::vector<int32_t>{1, 1, -1, 0}));
  EXPECT_EQ(nivar, 8);
  EXPECT_EQ(nicore, 8);
  // Starts at -1 so that the expected 0 must have been written by the call. Region 0 asks for the
  // total, 1 for the inner and 2 for the outer variables; 3 is refused below.
  int32_t outer = -1;
  rv_hdlc_get_nivar(2, outer);
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(hdlc.res[1].start, 1);
  EXPECT_EQ(hdlc.res[1].ncons, 1);
  EXPECT_EQ(hdlc.nres, 1);
  // Entries 5 to 7 counted from 0 are variables 6 to 8, the ones of atom 4, whose weight is 1 +
  // 0.4 = 1.4.
  for (int k = 5; k < 8; ++k) EXPECT_EQ(weights[k], 1.4);
  EXPECT_EQ(FailureOf([&] { rv_hdlc_get_nivar(3, outer); }),
            "Unknown region number in rv_hdlc_get_nivar");
}

TEST_F(HdlcInterface, CartesianAtomsFollowTheResidueWithTheirOwnWeights) {
  Build({1, 1, 0, 0, 0}, {{1, 1, 2, 0, 0}}, kFive);
  // 3 x 5 coordinates less one for the fixed bond. The residue of two atoms takes 6 - 1 = 5 of
  // them and the three Cartesian atoms the other 9.
  EXPECT_EQ(nivar, 14);
  const std::vector<double> q = [&] {
    std::vector<double> q, gq;
    Forward(kFive, std::vector<double>(15, 0.0), q, gq);
    return q;
  }();
  for (int a = 3; a <= 5; ++a)
    for (int k = 0; k < 3; ++k) {
      // Atom 3 starts at entry 5 and each further atom three entries later, so atom 5 sits at 11
      // to 13. Weights and coordinates of these atoms are passed through, not computed, so the
      // comparison is exact.
      EXPECT_EQ(weights[static_cast<size_t>(5 + 3 * (a - 3) + k)], 1.0 + 0.1 * a);
      EXPECT_EQ(q[static_cast<size_t>(5 + 3 * (a - 3) + k)], kFive[static_cast<size_t>(3 * (a - 1) + k)]);
    }
  // The residue's weights are the library's, from its members' weights: positive.
  for (int k = 0; k < 5; ++k) EXPECT_GT(weights[static_cast<size_t>(k)], 0.0);
}

TEST_F(HdlcInterface, StepHoldsTheFixedBondAndLeavesTheFrozenAtom) {
  // Residue (2, 4) with the bond fixed, atom 5 frozen, atoms 1 and 3 Cartesian.
  Build({0, 1, 0, 1, -1}, {{1, 2, 4, 0, 0}}, kFive);
  // 15 coordinates less 3 for the frozen atom and 1 for the bond. The residue takes entries 0 to 4
  // although its atoms are 2 and 4; atom 1 follows at 5 to 7 and atom 3 at 8 to 10.
  ASSERT_EQ(nivar, 11);
  std::vector<double> q, gq;
  Forward(kFive, std::vector<double>(15, 0.0), q, gq);
  EXPECT_EQ(std::vector<double>(q.begin() + 5, q.begin() + 8),
            std::vector<double>(kFive.begin(), kFive.begin() + 3));
  // Round trip from a structure 0.02 away.
  std::vector<double> x = kFive;
  // Only the first 12 values move. The frozen atom has no entry in q that could bring it back, so
  // a shift in its values would survive the call and break the comparison below.
  for (size_t i = 0; i < 12; ++i) x[i] += 0.02 * std::sin(1.7 * i + 0.3);
  bool ok = false;
  rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), q.data(), x.data(), ok);
  ASSERT_TRUE(ok);
  // i / 3 is the atom counted from 0, so 1 and 3 are the residue atoms 2 and 4. They are left out
  // of the exact comparison and checked through their bond length instead.
  for (size_t i = 0; i < 15; ++i)
    if (i / 3 != 1 && i / 3 != 3) {
      EXPECT_EQ(x[i], kFive[i]) << i;
    }
  EXPECT_NEAR(Distance(x, 2, 4), Distance(kFive, 2, 4), 1e-8);
  // Every free coordinate moved: the bond keeps its value, atom 5 stays put.
  for (double& v : q) v += 0.03;
  x = kFive;
  x[12] = 9.0;  // the frozen atom keeps whatever it holds
  rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), q.data(), x.data(), ok);
  ASSERT_TRUE(ok);
  EXPECT_NEAR(Distance(x, 2, 4), Distance(kFive, 2, 4), 1e-8);
  EXPECT_GT(std::fabs(x[3] - kFive[3]), 1e-3);
  EXPECT_EQ(x[12], 9.0);
  // Entry 5 of q is the x value of atom 1, so the shift of 0.03 arrives there without any
  // conversion.
  EXPECT_EQ(x[0], kFive[0] + 0.03);
  EXPECT_EQ(hdlc.res[1].err_cnt, 0);
}

TEST_F(HdlcInterface, GradientIsTheDerivativeAlongEachInternalCoordinate) {
  // A smooth test energy; central differences along each active coordinate, the fixed bond
  // held, against the transformed Cartesian gradient.
  const std::function<double(const std::vector<double>&, std::vector<double>&)> energy =
      [](const std::vector<double>& x, std::vector<double>& g) {
        // Fills g with the exact Cartesian derivative of the returned energy. The term 0.05 x^4
        // gives 0.2 x^3, and c varies with i % 4 so that coordinates are not interchangeable.
        double e = 0.0;
        g.assign(x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i) {
          const double c = 0.3 + 0.1 * static_cast<double>(i % 4);
          e += c * std::pow(x[i] - 0.1 * static_cast<double>(i), 2) + 0.05 * std::pow(x[i], 4);
          g[i] = 2 * c * (x[i] - 0.1 * static_cast<double>(i)) + 0.2 * std::pow(x[i], 3);
        }
        const double d = Distance(x, 1, 3);  // couples two atoms of the residue
        e += 0.7 * d * d * d;
        for (int k = 0; k < 3; ++k) {
          // u is the unit vector from atom 3 to atom 1. The derivative of 0.7 d^3 is 2.1 d^2 along
          // u for atom 1 and the opposite for atom 3.
          const double u = (x[static_cast<size_t>(k)] - x[static_cast<size_t>(6 + k)]) / d;
          g[static_cast<size_t>(k)] += 2.1 * d * d * u;
          g[static_cast<size_t>(6 + k)] -= 2.1 * d * d * u;
        }
        return e;
      };
  // The record has type 2 and three atoms, so the held coordinate is the angle over atoms 1, 2 and
  // 3, and 15 - 1 = 14 variables remain.
  Build({1, 1, 1, 0, 0}, {{2, 1, 2, 3, 0}}, kFive);
  ASSERT_EQ(nivar, 14);
  std::vector<double> g, q, gq;
  energy(kFive, g);
  Forward(kFive, g, q, gq);
  const double h = 1e-4;
  for (int32_t k = 0; k < nivar; ++k) {
    double e[2];
    for (int s = 0; s < 2; ++s) {
      // Each displacement starts again from the base q and structure, so the error of one back
      // conversion does not carry over into the next. gs takes the gradient that the energy also
      // returns and is not used.
      std::vector<double> qs = q, x = kFive, gs;
      qs[static_cast<size_t>(k)] += s == 0 ? h : -h;
      bool ok = false;
      rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), qs.data(), x.data(), ok);
      ASSERT_TRUE(ok);
      e[s] = energy(x, gs);
    }
    const double fd = (e[0] - e[1]) / (2 * h);
    // The tolerance is relative for derivatives above 1 and absolute below, so a derivative near
    // zero does not demand an impossible match. The central difference itself is off by the order
    // of h^2 = 1e-8.
    EXPECT_NEAR(gq[static_cast<size_t>(k)], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << k;
  }
}

// The Cartesian Hessian in the optimisation vector, for layouts with constraints, Cartesian and
// frozen atoms and several residues: against T K T^T with T read off the gradient transform
// (internal gradients of unit Cartesian gradients), and against central differences of the
// internal gradient of E = 1/2 (x - x0).K (x - x0) at its minimum x0.
struct HessianCase {
  const char* name;
  std::vector<int32_t> codes;
  std::vector<std::array<int32_t, 5>> cons;
  int32_t type = 1;  // coordinate type
};

class HessianLayouts : public HdlcInterface, public ::testing::WithParamInterface<HessianCase> {};

TEST_P(HessianLayouts, MatchTheGradientMapAndFiniteDifferencesAtAMinimum) {
  const HessianCase& c = GetParam();
  Build(c.codes, c.cons, kFive, c.type);
  const int32_t nvar = 15;
  std::vector<double> k(static_cast<size_t>(nvar * nvar));
  // The cosine depends on i + j only, which makes the matrix symmetric, as a Hessian must be.
  // Storage is by columns: element (i, j) is at i + nvar * j.
  for (int32_t i = 0; i < nvar; ++i)
    for (int32_t j = 0; j < nvar; ++j)
      k[static_cast<size_t>(i + nvar * j)] = 0.3 * std::cos(0.5 + i + j) + (i == j ? 4.0 : 0.0);
  std::vector<double> ih(static_cast<size_t>(nivar * nivar), -1.0);
  rv_hdlc_hessian_xtoi(glob.nat, nivar, nicore, glob.micspec.data(), kFive.data(), k.data(),
                       ih.data());
  // T column by column from the gradient transform.
  std::vector<double> t(static_cast<size_t>(nivar * nvar)), unit(nvar, 0.0), q, gq;
  // The gradient transform is linear at a given structure, so a unit gradient in coordinate j
  // returns column j of T. The entry is set back to 0 before the next column.
  for (int32_t j = 0; j < nvar; ++j) {
    unit[static_cast<size_t>(j)] = 1.0;
    Forward(kFive, unit, q, gq);
    unit[static_cast<size_t>(j)] = 0.0;
    for (int32_t i = 0; i < nivar; ++i) t[static_cast<size_t>(i + nivar * j)] = gq[static_cast<size_t>(i)];
  }
  // The largest element sets the scale of both tolerances below, so they follow the size of the
  // transformed Hessian.
  double scale = 0.0;
  for (double v : ih) scale = std::max(scale, std::fabs(v));
  for (int32_t a = 0; a < nivar; ++a)
    for (int32_t b = 0; b < nivar; ++b) {
      double ref = 0.0;
      for (int32_t i = 0; i < nvar; ++i)
        for (int32_t j = 0; j < nvar; ++j)
          ref += t[static_cast<size_t>(a + nivar * i)] * k[static_cast<size_t>(i + nvar * j)] *
                 t[static_cast<size_t>(b + nivar * j)];
      EXPECT_NEAR(ih[static_cast<size_t>(a + nivar * b)], ref, 1e-12 * scale) << a << " " << b;
    }
  // Central differences of the internal gradient along each internal coordinate.
  std::vector<double> q0, g0;
  // q0 is kept apart from q because Forward overwrites q at each displaced structure.
  Forward(kFive, std::vector<double>(nvar, 0.0), q0, g0);
  const double h = 1e-4;
  for (int32_t b = 0; b < nivar; ++b) {
    std::vector<double> g[2];
    for (int s = 0; s < 2; ++s) {
      std::vector<double> qs = q0, x = kFive, gx(nvar, 0.0);
      qs[static_cast<size_t>(b)] += s == 0 ? h : -h;
      bool ok = false;
      rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), qs.data(), x.data(), ok);
      ASSERT_TRUE(ok);
      // The Cartesian gradient of the quadratic energy is K (x - x0) with x0 = kFive. It vanishes
      // at x0, so the change of the transform with the structure adds nothing to the internal
      // Hessian, and the plain product T K T^T is comparable to the differences.
      for (int32_t i = 0; i < nvar; ++i)
        for (int32_t j = 0; j < nvar; ++j)
          gx[static_cast<size_t>(i)] += k[static_cast<size_t>(i + nvar * j)] * (x[static_cast<size_t>(j)] - kFive[static_cast<size_t>(j)]);
      Forward(x, gx, q, g[s]);
    }
    for (int32_t a = 0; a < nivar; ++a)
      EXPECT_NEAR(ih[static_cast<size_t>(a + nivar * b)], (g[0][static_cast<size_t>(a)] - g[1][static_cast<size_t>(a)]) / (2 * h),
                  1e-6 * scale)
          << a << " " << b;
  }
}

// The last field is the coordinate type. Types 3 and 4 require that the atoms share one residue,
// so those two layouts give each atom code 1.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HessianLayouts,
    ::testing::Values(HessianCase{"one_residue", {1, 1, 1, 1, 1}, {}},
                      HessianCase{"fixed_bond_and_cartesian_atoms", {1, 1, 0, 0, 0}, {{1, 1, 2, 0, 0}}},
                      HessianCase{"cartesian_atoms_between_and_a_frozen_one", {0, 1, 0, 1, -1}, {{1, 2, 4, 0, 0}}},
                      HessianCase{"two_residues_and_a_cartesian_atom", {7, 7, 3, 3, 0}, {}},
                      HessianCase{"fixed_angle", {1, 1, 1, 0, 0}, {{2, 1, 2, 3, 0}}},
                      HessianCase{"delocalised", {1, 1, 1, 1, 1}, {}, 3},
                      HessianCase{"delocalised_total_connection", {1, 1, 1, 1, 1}, {}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HdlcInterface, TotalConnectionPutsEveryFreeAtomIntoOneBlock) {
  Build({1, 1, 1, 1, 1}, {}, kFive, 2);
  EXPECT_EQ(nivar, 15);
  // Each pair of the five atoms is connected: 5 x 4 / 2 = 10.
  EXPECT_EQ(hdlc.res[1].nconn, 10);
  std::vector<double> q, gq;
  Forward(kFive, std::vector<double>(15, 0.0), q, gq);
  std::vector<double> x = kFive;
  for (size_t i = 0; i < x.size(); ++i) x[i] += 0.02 * std::cos(0.7 * i);
  bool ok = false;
  rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), q.data(), x.data(), ok);
  ASSERT_TRUE(ok);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], kFive[i], 1e-8);
}

TEST_F(HdlcInterface, FailureGaugeSurvivesARebuildAndTwoFailuresInARowStop) {
  // No atom is frozen, so there are 15 - 1 = 14 variables: the residue of atoms 2 and 4 at entries
  // 0 to 4, atom 1 at 5 to 7, atom 3 at 8 to 10 and atom 5 at 11 to 13.
  Build({0, 1, 0, 1, 0}, {{1, 2, 4, 0, 0}}, kFive);
  std::vector<double> q, gq;
  Forward(kFive, std::vector<double>(15, 0.0), q, gq);
  std::vector<double> bad = q;
  // Only the residue's own entries get targets far out of reach, 50 to 250. The Cartesian entries
  // stay usable, so the failure belongs to residue 1 alone.
  for (int k = 0; k < 5; ++k) bad[static_cast<size_t>(k)] = 50.0 * (k + 1);
  std::vector<double> x = kFive;
  bool ok = true;
  rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), bad.data(), x.data(), ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(hdlc.res[1].err_cnt, 1000);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(x[i], kFive[i]);  // residue atoms unchanged
  EXPECT_EQ(x[6], bad[8]);                                   // Cartesian atoms written anyway

  // Reset drops the residues but keeps the initialisation, so rv_hdlc_create can follow directly,
  // with the counts from before.
  rv_hdlc_reset();
  EXPECT_EQ(hdlc.nres, 0);
  rv_hdlc_create(glob.nat, nicore, glob.atom_spec.data(), glob.micspec.data(), glob.znuc.data(), 1,
                 kFive.data(), glob.weight.data());
  EXPECT_EQ(hdlc.res[1].err_cnt, 1000);
  rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), q.data(), x.data(), ok);
  EXPECT_TRUE(ok);
  // The gauge adds 1000 for a failure, and this success brings it from 1000 down to 500. The next
  // failure makes it 1500, and another one straight after that stops the run.
  EXPECT_EQ(hdlc.res[1].err_cnt, 500);
  rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), bad.data(), x.data(), ok);
  EXPECT_EQ(hdlc.res[1].err_cnt, 1500);
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] {
    // FailureOf sits inside the capture, so the call yields both the message of the stop and the
    // line printed before it.
    message = FailureOf(
        [&] { rv_hdlc_itox(glob.nat, nivar, nicore, glob.micspec.data(), bad.data(), x.data(), ok); });
  });
  EXPECT_EQ(message, "Residue conversion error");
  EXPECT_EQ(out, "Cyclic failure at residue    1, stopping\n");
}

TEST_F(HdlcInterface, DestroyTwiceIsHarmless) {
  Build({1, 1, 0}, {}, std::vector<double>(kFive.begin(), kFive.begin() + 9));
  rv_hdlc_destroy();
  EXPECT_FALSE(hdlc.tinit);
  EXPECT_EQ(hdlc.nres, 0);
  // The second call finds nothing left to release; TearDown then makes a third.
  rv_hdlc_destroy();
  EXPECT_FALSE(hdlc.resn.allocated());
}

// The table is built before any fixture exists, so each case holds a function that receives the
// running fixture. The functions call Init and Build from outside the class, which is why those
// are public.
struct MisuseCase {
  const char* name;
  std::function<void(HdlcInterface&)> run;
  std::string message;
  std::string printed;
};

class HdlcMessages : public HdlcInterface, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(HdlcMessages, StopWithTheirMessage) {
  const MisuseCase& c = GetParam();
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([&] { c.run(*this); }); });
  EXPECT_EQ(message, c.message);
  // The comparison is exact, so a case with an empty printed text also asserts that nothing goes
  // to standard output.
  EXPECT_EQ(out, c.printed);
}

// Holds five atoms while the cases use two or three, so they read only its leading values. It is
// defined after kFive in the same file and so initialised after it.
const std::vector<double> kX(kFive);
// Shared scratch space for the calls' results. The cases do not clear it, so none may depend on
// what it holds.
std::vector<double> g_work(64, 0.0);

INSTANTIATE_TEST_SUITE_P(
    Misuse, HdlcMessages,
    ::testing::Values(
        MisuseCase{"no_atoms",
                   [](HdlcInterface&) { rv_hdlc_init(0, nullptr, 1, 0, nullptr, 0, nullptr); },
                   "Number of atoms in HDLC must be >0!", ""},
        MisuseCase{"no_residue",
                   [](HdlcInterface& t) { t.Init({4, 0, 0}, {}); },
                   "No residues present in dfl_hdlc_init", ""},
        MisuseCase{"wrong_type", [](HdlcInterface& t) { t.Init({1, 1}, {}, 5); },
                   "Wrong icoord setting in HDLC", ""},
        MisuseCase{"pure_internals_two_residues",
                   [](HdlcInterface& t) { t.Init({1, 1, 2, 2}, {}, 3); },
                   "All atoms have to belong to the same residue if icoord > 2", ""},
        MisuseCase{"count_uninitialised",
                   [](HdlcInterface&) {
                     int32_t n = 0;
                     rv_hdlc_get_nivar(0, n);
                   },
                   "HDLC not initialised in rv_hdlc_get_nivar", ""},
        MisuseCase{"create_uninitialised",
                   [](HdlcInterface&) {
                     // The null pointers are acceptable only because the stop for missing
                     // initialisation is expected before any array is read.
                     rv_hdlc_create(1, 1, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
                   },
                   "HDLC not initialised in rv_hdlc_create", ""},
        MisuseCase{"weight_uninitialised",
                   [](HdlcInterface&) { rv_hdlc_getweight(1, 1, 1, nullptr, nullptr, g_work.data()); },
                   "HDLC not initialised in rv_hdlc_getweight", ""},
        MisuseCase{"reset_uninitialised", [](HdlcInterface&) { rv_hdlc_reset(); },
                   "HDLC not initialised in rv_hdlc_reset", ""},
        MisuseCase{"forward_uninitialised",
                   [](HdlcInterface&) {
                     rv_hdlc_xtoi(1, 1, 1, nullptr, nullptr, nullptr, g_work.data(), g_work.data());
                   },
                   "HDLC not initialised in rv_hdlc_xtoi", ""},
        MisuseCase{"back_uninitialised",
                   [](HdlcInterface&) {
                     bool ok = false;
                     rv_hdlc_itox(1, 1, 1, nullptr, nullptr, g_work.data(), ok);
                   },
                   "HDLC not initialised in rv_hdlc_itox", ""},
        MisuseCase{"forward_unbuilt",
                   [](HdlcInterface& t) {
                     // Initialised but never created, so the call gets past the initialisation
                     // test and stops because no residue has been built.
                     t.Init({1, 1, 0}, {});
                     rv_hdlc_xtoi(3, 9, 9, glob.micspec.data(), kX.data(), kX.data(), g_work.data(),
                                  g_work.data());
                   },
                   "Number of fragements in HDLC must be >0", ""},
        MisuseCase{"back_unbuilt",
                   [](HdlcInterface& t) {
                     t.Init({1, 1, 0}, {});
                     bool ok = false;
                     rv_hdlc_itox(3, 9, 9, glob.micspec.data(), kX.data(), g_work.data(), ok);
                   },
                   "Number of fragemnts in HDLC must be >0", ""},
        MisuseCase{"inner_count_short",
                   [](HdlcInterface& t) {
                     t.Build({1, 1, 0}, {}, kX);
                     // Three atoms without constraints have 9 inner variables: the residue takes 1
                     // to 6 and atom 3 takes 7 to 9, which leaves the position at 10. That must
                     // equal nicore + 1, and with 8 it does not.
                     rv_hdlc_xtoi(3, 8, 8, glob.micspec.data(), kX.data(), kX.data(), g_work.data(),
                                  g_work.data());
                   },
                   "Error in the transformation hdlc_xtoi (inner)", " ipinner, nicore= 10 8\n"},
        MisuseCase{"back_inner_count_short",
                   [](HdlcInterface& t) {
                     t.Build({1, 1, 0}, {}, kX);
                     std::vector<double> x = kX;
                     std::vector<double> q(9, 0.0), gq(9, 0.0);
                     // A correct forward call gives q the values of kX itself, so the residue
                     // converts back without trouble and the inner count is what fails: 10 is
                     // passed, which would need a final position of 11.
                     rv_hdlc_xtoi(3, 9, 9, glob.micspec.data(), kX.data(), kX.data(), q.data(), gq.data());
                     bool ok = false;
                     rv_hdlc_itox(3, 10, 10, glob.micspec.data(), q.data(), x.data(), ok);
                   },
                   "Error in the transformation hdlc_itox (inner)", " ipinner, nicore= 10 10\n"},
        MisuseCase{"constraint_on_frozen_atom",
                   [](HdlcInterface& t) {
                     // Atom 2 has code -1 and is named by the bond 1-2. The expected text repeats
                     // the five integers of the record, so it depends on the layout that Init
                     // flattens.
                     t.Init({1, -1, 1}, {{1, 1, 2, 0, 0}});
                     int32_t n = 0;
                     rv_hdlc_get_nivar(0, n);
                   },
                   "Constraints error",
                   "Constraint     1 includes frozen atom     2\niconstr=    1    1    2    0    0\n"
                   "HDLC-errflag, action: stop\n"},
        MisuseCase{"constraint_under_total_connection",
                   [](HdlcInterface& t) { t.Build({1, 1, 1}, {{1, 1, 2, 0, 0}}, kX, 2); },
                   "Constraints error",
                   "Constraints cannot be applied to a residue with total connection\n"
                   "HDLC-errflag, action: stop\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
