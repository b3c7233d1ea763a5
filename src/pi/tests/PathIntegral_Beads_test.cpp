// Ring-polymer state and geometry (layout, centroids, pinning, quantised atoms), the potential
// part of the four actions and the energy estimators. Reference values are worked by hand from
// the formulas of each action, with the operations written out in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pi/PathIntegral.h"
#include "pi/PathIntegralAction.h"
#include "pi/PathIntegralEstimator.h"
#include "support/FatalTest.h"
#include "system/Constants.h"

namespace vexalo {
namespace {

using PI = PathIntegral;

// A snapshot of N atoms of mass `m` and P beads at inverse temperature `beta`; bead arrays sized
// and zeroed, ring closed.
struct Ring {
  // num_beads starts as P. Chin tests must lower it to the number of slices, P / 3, while
  // snap.num_beads keeps counting all beads.
  PI::PIArgs args;
  PI::PISnapshot snap;
  PI::PIBeads beads;
  // Coordinates and gradients hold N * P entries with the beads of one atom side by side. The ring
  // array has one more slot per atom, and bead_pot has one energy per bead for the whole molecule,
  // not one per atom.
  Ring(int N, int P, double m, double beta) {
    snap.num_atoms = N;
    snap.num_beads = P;
    snap.num_bead_coords = N * P;
    snap.num_ring_coords = N * (P + 1);
    snap.masses.assign(N, m);
    snap.beta = beta;
    // Energies are in atomic units with the Boltzmann constant taken as 1, so kT is simply the
    // inverse of beta.
    snap.kT = 1.0 / beta;
    beads.coords.assign(N * P, Vec3D());
    beads.grads.assign(N * P, Vec3D());
    beads.ring_coords.assign(N * (P + 1), Vec3D());
    beads.bead_pot.assign(P, 0.0);
    args.num_beads = P;
  }
  // Keeps the plain and the ring array in step; writing to beads.coords directly would leave the
  // springs on old positions.
  void SetBead(int i, int k, Vec3D r) {
    const int P = snap.num_beads;
    beads.coords[i * P + k] = r;
    beads.ring_coords[i * (P + 1) + k] = r;
    // Slot P repeats bead 0, so the closing spring is again a pair of neighbours k and k + 1. Only
    // a change of bead 0 has to refresh it.
    if (k == 0) beads.ring_coords[i * (P + 1) + P] = r;
  }
  double Action() {
    // A marker no test expects as a real action. It survives only if EvalAction writes nothing,
    // which is how the unknown action code is detected.
    double w = -999.0;
    PathIntegralAction::PIMCAction().EvalAction(*data(), snap, beads, w, args);
    return w;
  }
  // EvalAction does not touch the model object: no model is built here.
  static ComputationalData* data() { return reinterpret_cast<ComputationalData*>(&dummy); }
  // Only lends data() a non-null address; its value plays no part. Being inline lets the static
  // member be defined inside the class.
  static inline double dummy = 0.0;
};

// Chin coefficients as the initialisation derives them from a1 and t0.
void SetChin(PI::PISnapshot& s, double a1, double t0) {
  // Requires t0 strictly between 0 and 0.5, as both t0 and 1 - 2 t0 are divisors. For t0 = 0.1
  // this gives t1 = 0.4, 1/t1 = 2.5 and 1/t0 = 10. The pieces t1, t1 and 2 t0 add up to one whole
  // slice.
  s.ca_a1 = a1;
  s.ca_t0 = t0;
  s.ca_t1 = 0.5 - t0;
  s.ca_inv_t1 = 1.0 / s.ca_t1;
  s.ca_inv_t0 = 1.0 / t0;
  s.ca_v1 = 1.0 / (6.0 * (1.0 - 2.0 * t0) * (1.0 - 2.0 * t0));
  // Makes the slice weights v1, v2, v1 add up to one, so a constant potential is reproduced
  // unchanged.
  s.ca_v2 = 1.0 - 2.0 * s.ca_v1;
  s.ca_u0 = (1.0 - 1.0 / (1.0 - 2.0 * t0) + 1.0 / (6.0 * std::pow(1.0 - 2.0 * t0, 3))) / 12.0;
}

TEST(PIBeadsLayout, ThreeAtomsFourBeads) {
  // Each x value is 10 times the atom plus the bead, so a wrong index shows which atom and bead
  // was read. Bead 2 of atom 1 sits at 1 * 4 + 2 = 6 and holds 12.
  Ring r(3, 4, 1.0, 1.0);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) r.SetBead(i, k, Vec3D(10 * i + k, 0, 0));
  EXPECT_EQ(r.beads.coords[6].x, 12.0);  // bead 2 of atom 1
  EXPECT_EQ(r.beads.ring_coords.size(), 15u);
  EXPECT_EQ(r.beads.ring_coords[9].x, r.beads.ring_coords[5].x);  // atom 1 closes on its bead 0
  // Bead set 2, Angstrom.
  r.beads.coords_angstrom.clear();
  PI::PIModule().Coordinate_Conversion_bohr2A(r.snap, r.beads);
  ASSERT_EQ(r.beads.coords_angstrom.size(), 12u);
  std::vector<Vec3D> set(3);
  // Picks bead 2 of each atom from the Angstrom array, so the conversion must have run before. The
  // caller provides an output vector with one entry per atom.
  PI::PIModule().ExtractBeadSet(2, r.snap, r.beads, set);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(set[i].x, (10 * i + 2) * 0.52917721067);
  std::vector<Vec3D> c(3);
  // Works on the raw array it is given, here in bohr: the mean of beads 0 to 3 is 10 i + 1.5.
  PI::PIModule::CalcCentroidGeneric(r.snap, r.beads.coords.data(), c.data());
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(c[i].x, 10 * i + 1.5);
}

TEST(PIModule, OneBeadCentroidIsTheBeadAndPinningAddsTheReference) {
  Ring r(2, 1, 1.0, 1.0);
  r.SetBead(0, 0, Vec3D(1, 2, 3));
  r.SetBead(1, 0, Vec3D(-1, 0.5, 4));
  std::vector<Vec3D> c(2), set(2);
  PI::PIModule::CalcCentroidGeneric(r.snap, r.beads.coords.data(), c.data());
  EXPECT_EQ(c[1].y, 0.5);
  // Unlike ExtractBeadSet, this takes the array to read from, so the values stay in bohr.
  PI::PIModule::ExtractBeadSetGeneric(0, r.snap, r.beads.coords.data(), set);
  EXPECT_EQ(set[0].z, 3.0);
  EXPECT_EQ(set[1].x, -1.0);

  Ring q(1, 3, 1.0, 1.0);
  // The reference position the centroid is pinned to. The beads below have their centroid at the
  // origin, so the expected shift is exactly (5, 6, 7).
  q.snap.classical_coords = {Vec3D(5, 6, 7)};
  q.beads.coords = {Vec3D(-1, 0, 0), Vec3D(0, 2, 0), Vec3D(1, -2, 0)};  // centroid 0
  q.beads.coords_iso = q.beads.coords;
  q.args.isotope_indices_given = false;
  PI::PIModule().ApplyCentroidConstaint(q.args, q.snap, q.beads);
  std::vector<Vec3D> cq(1);
  PI::PIModule::CalcCentroidGeneric(q.snap, q.beads.coords.data(), cq.data());
  EXPECT_DOUBLE_EQ(cq[0].x, 5.0);
  EXPECT_DOUBLE_EQ(cq[0].y, 6.0);
  EXPECT_DOUBLE_EQ(cq[0].z, 7.0);
  EXPECT_EQ(q.beads.coords_iso[0].x, -1.0);  // untouched without isotope exchange
  q.args.isotope_indices_given = true;
  // With isotopes given, the second bead array is shifted as well: -1 + 5 = 4. Only that array is
  // checked here, since the first call has already moved the normal beads.
  PI::PIModule().ApplyCentroidConstaint(q.args, q.snap, q.beads);
  EXPECT_EQ(q.beads.coords_iso[0].x, 4.0);
}

// Input lists are 1-based and the stored atoms 0-based, so {3, 1} becomes {2, 0}. While
// all_atoms_quantised is true the list is ignored and every atom is taken.
TEST(PIModule, QuantisedAtoms) {
  Ring r(3, 1, 1.0, 1.0);
  r.args.quantised_atoms_list = {3, 1};
  PI::PIModule().DefineQuantisedAtoms(r.args, r.snap);
  EXPECT_EQ(r.snap.quantised_atoms, (std::vector<int>{0, 1, 2}));  // all atoms quantised
  r.args.all_atoms_quantised = false;
  PI::PIModule().DefineQuantisedAtoms(r.args, r.snap);
  EXPECT_EQ(r.snap.quantised_atoms, (std::vector<int>{2, 0}));  // list order, not sorted
  // Repeats are kept, not merged: atom 1 given twice yields index 0 twice.
  r.args.quantised_atoms_list = {1, 1, 2};
  PI::PIModule().DefineQuantisedAtoms(r.args, r.snap);
  EXPECT_EQ(r.snap.quantised_atoms, (std::vector<int>{0, 0, 1}));
  // The limit counts entries, not different atoms, so four entries stop the run on a three-atom
  // molecule although they all name atom 1.
  r.args.quantised_atoms_list = {1, 1, 1, 1};
  EXPECT_FATAL_ERROR(PI::PIModule().DefineQuantisedAtoms(r.args, r.snap),
                     "The number of atoms to be quantised with PI beads can not be larger than number of atoms\n (in src/pi/PathIntegral at line");
  // The values 4 and 0 lie just outside the valid range 1 to 3, one at each end.
  r.args.quantised_atoms_list = {4};
  EXPECT_FATAL_ERROR(PI::PIModule().DefineQuantisedAtoms(r.args, r.snap),
                     "Atom 4 to be quantised with PI beads is not in the molecule of 3 atoms.");
  r.args.quantised_atoms_list = {0};
  EXPECT_FATAL_ERROR(PI::PIModule().DefineQuantisedAtoms(r.args, r.snap),
                     "Atom 0 to be quantised with PI beads is not in the molecule of 3 atoms.");
}

TEST(PIModule, SwapLists) {
  std::vector<double> a = {1, 2}, b = {3, 4}, e1, e2, c = {1};
  PI::PIModule().SwapVectorAandVectorBinDouble(a, b);
  EXPECT_EQ(a, (std::vector<double>{3, 4}));
  EXPECT_EQ(b, (std::vector<double>{1, 2}));
  // Two empty lists have equal sizes, so swapping them is allowed and does nothing.
  PI::PIModule().SwapVectorAandVectorBinDouble(e1, e2);
  EXPECT_TRUE(e1.empty());
  EXPECT_FATAL_ERROR(PI::PIModule().SwapVectorAandVectorBinDouble(a, c),
                     "Sizes of two vectors mismatch! You really should not see this! (in src/pi/PathIntegral at line");
}

// N = 1, m = 1, P = 2, beta = 10, V = (0.1, 0.3), g_0 = (0.2, 0, 0), g_1 = 0.
Ring WorkedTwoBeads() {
  // The coordinates stay at zero because the action adds only potential and gradient terms; the
  // springs are left to the estimator.
  Ring r(1, 2, 1.0, 10.0);
  r.beads.bead_pot = {0.1, 0.3};
  r.beads.grads[0] = Vec3D(0.2, 0, 0);
  r.args.alpha = 0.3;
  return r;
}

TEST(PIMCAction, WorkedValues) {
  Ring r = WorkedTwoBeads();
  r.args.action = 0;
  // The primitive action is the mean bead potential, (0.1 + 0.3) / 2.
  EXPECT_DOUBLE_EQ(r.Action(), 0.2);
  r.args.action = 1;
  // Adds beta^2 / (24 P^3) times |g|^2 / m to the mean: 24 * 2^3 = 192 and 0.2^2 = 0.04.
  EXPECT_DOUBLE_EQ(r.Action(), 0.2 + 100.0 / 192.0 * 0.04);  // 0.2208333...
  r.args.action = 2;
  // Even beads weigh 2/3 and odd ones 4/3, giving (0.0667 + 0.4) / 2 = 0.2333. The gradient term,
  // beta^2 / (9 P^3) * alpha * 0.04 = 100/72 * 0.012, adds 0.0167.
  EXPECT_DOUBLE_EQ(r.Action(), 0.25);
  r.args.action = 7;
  EXPECT_EQ(r.Action(), -999.0);  // unknown code: untouched
}

TEST(PIMCAction, PrimitiveIgnoresGradientsAndOneBeadIsClassical) {
  Ring r(2, 1, 1.0, 10.0);
  r.beads.bead_pot = {-0.75};
  // Any arithmetic with these gradients would turn the result into NaN, which equals nothing, so
  // the check proves they do not enter the sum.
  r.beads.grads[0] = Vec3D(NAN, NAN, NAN);
  r.args.action = 0;
  EXPECT_EQ(r.Action(), -0.75);
}

TEST(PIMCAction, ChinSliceOfThreeBeads) {
  // One slice, N = 1, m = 2, beta = 10, V = (0.1, 0.2, 0.4), g = (0.1,0,0), (0,0.2,0), (0,0,0.3).
  Ring r(1, 3, 2.0, 10.0);
  r.args.action = 3;
  // One slice here means three beads; the action stops if the ring does not hold exactly three
  // times this number.
  r.args.num_beads = 1;
  SetChin(r.snap, 0.1, 0.1);
  // The coefficients for t0 = 0.1: v1 = 1/(6 0.8^2), v2 = 1 - 2 v1, u0 = (1 - 1/0.8 + 1/(6 0.8^3))/12.
  EXPECT_NEAR(r.snap.ca_v1, 0.26041666666666667, 1e-15);
  EXPECT_NEAR(r.snap.ca_v2, 0.47916666666666667, 1e-15);
  EXPECT_NEAR(r.snap.ca_u0, 0.0062934027777777778, 1e-15);
  r.beads.bead_pot = {0.1, 0.2, 0.4};
  r.beads.grads = {Vec3D(0.1, 0, 0), Vec3D(0, 0.2, 0), Vec3D(0, 0, 0.3)};
  const double v1 = 0.26041666666666667, v2 = 0.47916666666666667, u0 = 0.0062934027777777778;
  // The squared gradients 0.01, 0.04 and 0.09 carry the weights a1, 1 - 2 a1 and a1, and the
  // factor 2 below is the mass. The potential part is 0.22604 and the correction 0.01322, together
  // 0.23926.
  const double expect = v1 * 0.1 + v2 * 0.2 + v1 * 0.4 + u0 * 100.0 * (0.1 * 0.01 + 0.8 * 0.04 + 0.1 * 0.09) / 2.0;
  EXPECT_NEAR(r.Action(), expect, 1e-15);
}

TEST(PIMCAction, ChinSlicesMustCoverTheRing) {
  Ring r(1, 8, 1.0, 10.0);  // bisection level 3 with the option's 20 slices
  r.args.action = 3;
  r.args.num_beads = 20;
  SetChin(r.snap, 0.1, 0.1);
  EXPECT_FATAL_ERROR(r.Action(), "The Chin action needs three beads per time slice: 20 slices need 60 beads, but the ring polymer has 8.");
  // Two slices would fit into the ring but leave two beads unused. That is refused too, so the
  // match has to be exact and not merely large enough.
  r.args.num_beads = 2;  // 6 of the 8 beads
  EXPECT_FATAL_ERROR(r.Action(), "The Chin action needs three beads per time slice");
}

TEST(EnergyEstimator, PrimitiveWorkedTwoBeads) {
  // N = 1, m = 1, P = 2, kT = 0.001, beads at 0 and (1, 0, 0), no potential.
  Ring r(1, 2, 1.0, 1000.0);
  // Bead 0 and its closing copy are already at the origin from the constructor, so only bead 1
  // needs setting.
  r.SetBead(0, 1, Vec3D(1, 0, 0));
  r.args.action = 0;
  PI().EnergyEstimator(r.snap, r.beads, r.args);
  // Free term 1.5 * 2 * 0.001 = 0.003 less P kT^2 / 2 times the sum of m d^2. Both springs, out
  // and back, have length 1, so the sum is 2 and 0.000002 is subtracted.
  EXPECT_NEAR(r.snap.kinetic, 0.002998, 1e-15);
  EXPECT_NEAR(r.snap.kinetic_cv, 0.0015, 1e-15);
  EXPECT_EQ(r.snap.potential, 0.0);
  EXPECT_NEAR(r.snap.total_energy, 0.002998, 1e-15);
  EXPECT_NEAR(r.snap.total_energy_kecv, 0.0015, 1e-15);
  // The estimator fills and sizes the centroid itself; Ring does not prepare it.
  ASSERT_EQ(r.beads.centroid.size(), 1u);
  EXPECT_DOUBLE_EQ(r.beads.centroid[0].x, 0.5);
}

struct ContractedCase {
  std::string name;
  // P counts all beads, so a Chin case needs a multiple of three and a Suzuki-Chin case an even
  // number.
  int action, N, P;
};

class ContractedRing : public ::testing::TestWithParam<ContractedCase> {};

// All beads of an atom on one point with no forces: every action gives the classical and the
// free-ring kinetic energies exactly (the primitive one per slice for the Chin action).
TEST_P(ContractedRing, KineticEnergiesOfAPointRing) {
  const ContractedCase& c = GetParam();
  Ring r(c.N, c.P, 1837.0, 1052.58);
  SetChin(r.snap, 0.1, 0.1);
  r.args.action = c.action;
  r.args.num_beads = c.action == 3 ? c.P / 3 : c.P;
  for (int i = 0; i < c.N; ++i)
    for (int k = 0; k < c.P; ++k) r.SetBead(i, k, Vec3D(i, 2.0 * i, -i));
  PI().EnergyEstimator(r.snap, r.beads, r.args);
  const double kT = r.snap.kT;
  // Both branches count 1.5 kT per atom and bead: for the Chin case, 4.5 * 2 atoms * 3 slices
  // equals 1.5 * 2 atoms * 9 beads.
  const double kpr = c.action == 3 ? 4.5 * c.N * (c.P / 3) * kT : 1.5 * c.N * c.P * kT;
  EXPECT_NEAR(r.snap.kinetic, kpr, 1e-15);
  // Without forces the virial vanishes and only the classical 1.5 kT per atom remains, whatever
  // the number of beads.
  EXPECT_NEAR(r.snap.kinetic_cv, 1.5 * c.N * kT, 1e-15);
  EXPECT_EQ(r.snap.potential, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Actions, ContractedRing,
                         ::testing::Values(ContractedCase{"PrimitiveOneBead", 0, 2, 1},
                                           ContractedCase{"PrimitiveEightBeads", 0, 3, 8},
                                           ContractedCase{"TakahashiImada", 1, 2, 6},
                                           ContractedCase{"SuzukiChin", 2, 2, 6},
                                           ContractedCase{"Chin", 3, 2, 9}),
                         [](const ::testing::TestParamInfo<ContractedCase>& info) { return info.param.name; });

// Two beads of one atom (m = 2) on x = 0.1 and 0.3 bohr in a well with forces g = k x (k = 1),
// bead potentials 0.1 and 0.3, beta = 10.
Ring HarmonicPair() {
  Ring r(1, 2, 2.0, 10.0);
  r.SetBead(0, 0, Vec3D(0.1, 0, 0));
  r.SetBead(0, 1, Vec3D(0.3, 0, 0));
  // The gradients follow from the positions, but the bead energies are separate inputs chosen for
  // easy sums, so do not derive one from the other.
  r.beads.grads = {Vec3D(0.1, 0, 0), Vec3D(0.3, 0, 0)};
  r.beads.bead_pot = {0.1, 0.3};
  r.args.alpha = 0.3;
  return r;
}

TEST(EnergyEstimator, PrimitiveVirialAndSprings) {
  Ring r = HarmonicPair();
  r.args.action = 0;
  PI().EnergyEstimator(r.snap, r.beads, r.args);
  const double kT = 0.1;
  // S2 = 2 m 0.2^2 = 0.16; G = (-0.1)(0.1) + (0.1)(0.3) = 0.02.
  EXPECT_NEAR(r.snap.kinetic, 1.5 * 2 * kT - 2 * kT * kT / 2 * 0.16, 1e-15);
  EXPECT_NEAR(r.snap.kinetic_cv, 1.5 * kT + 0.02 / 4, 1e-15);
  EXPECT_NEAR(r.snap.potential, 0.2, 1e-15);
}

TEST(EnergyEstimator, HigherOrderCorrectionOnceInEachKineticAndTwiceInThePotential) {
  for (int action : {1, 2}) {
    // The primitive run on the same ring supplies the spring part of the kinetic energy, which the
    // higher-order actions leave unchanged.
    Ring pa = HarmonicPair(), r = HarmonicPair();
    pa.args.action = 0;
    r.args.action = action;
    PI().EnergyEstimator(pa.snap, pa.beads, pa.args);
    PI().EnergyEstimator(r.snap, r.beads, r.args);
    // C: TIA beta^2/(24 P^3) sum |g|^2/m = 100/192 (0.01 + 0.09)/2; SCA beta^2/(9 P^3) (0.3 0.01 + 0.7 0.09)/2.
    const double C = action == 1 ? 100.0 / 192.0 * 0.05 : 100.0 / 72.0 * (0.003 + 0.063) / 2.0;
    // Suzuki-Chin also puts its 2/3 and 4/3 bead weights on the virial: -0.00667 + 0.04 = 0.0333,
    // against 0.02 with equal weights.
    const double virial = action == 1 ? 0.02 : (2.0 / 3.0) * (-0.01) + (4.0 / 3.0) * 0.03;
    const double U0 = action == 1 ? 0.2 : (2.0 / 3.0 * 0.1 + 4.0 / 3.0 * 0.3) / 2.0;
    EXPECT_NEAR(r.snap.kinetic, pa.snap.kinetic + C, 1e-15) << action;
    EXPECT_NEAR(r.snap.kinetic_cv, 1.5 * 0.1 + virial / 4 + C, 1e-15) << action;
    EXPECT_NEAR(r.snap.potential, U0 + 2 * C, 1e-15) << action;
    // The total holds the correction three times, once from the kinetic and twice from the
    // potential energy.
    EXPECT_NEAR(r.snap.total_energy, pa.snap.kinetic + U0 + 3 * C, 1e-15) << action;
    // The action holds the correction once.
    EXPECT_NEAR(r.Action(), U0 + C, 1e-15) << action;
  }
}

TEST(EnergyEstimator, ChinSlice) {
  // One slice of three beads, m = 2, beta = 10, t0 = 0.1 (t1 = 0.4), a1 = 0.1.
  Ring r(1, 3, 2.0, 10.0);
  r.args.action = 3;
  r.args.num_beads = 1;
  SetChin(r.snap, 0.1, 0.1);
  r.SetBead(0, 0, Vec3D(0, 0, 0));
  r.SetBead(0, 1, Vec3D(0.3, 0, 0));
  r.SetBead(0, 2, Vec3D(0.3, 0.6, 0));
  r.beads.grads = {Vec3D(0.1, 0, 0), Vec3D(0, 0.2, 0), Vec3D(0, 0, 0.3)};
  r.beads.bead_pot = {0.1, 0.2, 0.4};
  PI().EnergyEstimator(r.snap, r.beads, r.args);
  const double v1 = r.snap.ca_v1, v2 = r.snap.ca_v2, u0 = r.snap.ca_u0, kT = 0.1;
  const double C = u0 * 100.0 * (0.1 * 0.01 + 0.8 * 0.04 + 0.1 * 0.09) / 2.0;
  // Springs: 0.09 and 0.36 inside the slice (1/t1 = 2.5), 0.45 closing it (1/(2 t0) = 5).
  const double S3 = 2.0 * ((0.09 + 0.36) * 2.5 + 0.45 * 5.0);
  EXPECT_NEAR(r.snap.kinetic, 4.5 * kT - kT * kT / 2.0 * S3 + C, 1e-14);
  // Centroid (0.2, 0.2, 0): d = (-0.2,-0.2,0), (0.1,-0.2,0), (0.1,0.4,0).
  const double G = v1 * (-0.2 * 0.1) + v2 * (-0.2 * 0.2) + v1 * 0.0;
  EXPECT_NEAR(r.snap.kinetic_cv, 1.5 * kT + G / 2.0 + C, 1e-15);
  EXPECT_NEAR(r.snap.potential, v1 * 0.1 + v2 * 0.2 + v1 * 0.4 + 2 * C, 1e-15);
}

TEST(EnergyEstimator, PifepWithoutIsotopesCopiesThePotential) {
  for (int action : {0, 1, 2}) {
    Ring r = HarmonicPair();
    r.args.action = action;
    r.args.pifep = true;
    PI().EnergyEstimator(r.snap, r.beads, r.args);
    // Compared exactly, since without isotopes the value is copied and not computed a second time.
    EXPECT_EQ(r.snap.potential_iso, r.snap.potential) << action;
  }
}

TEST(EnergyEstimator, PifepWithIsotopesUsesTheSubstitutedBeadSets) {
  Ring r = HarmonicPair();
  r.args.pifep = true;
  r.args.isotope_indices_given = true;
  // The isotope data have their own mass, energies and gradients, while the springs still use the
  // normal mass 2. Only bead 0 has a gradient, so the correction has a single term, 0.04 / 4 =
  // 0.01.
  r.snap.masses_iso = {4.0};
  r.beads.bead_pot_iso = {0.05, 0.15};
  r.beads.grads_iso = {Vec3D(0.2, 0, 0), Vec3D(0, 0, 0)};
  r.args.action = 0;
  PI().EnergyEstimator(r.snap, r.beads, r.args);
  EXPECT_NEAR(r.snap.potential_iso, 0.1, 1e-15);
  EXPECT_NEAR(r.snap.kinetic, 1.5 * 2 * 0.1 - 2 * 0.01 / 2 * 0.16, 1e-15);  // kept for "pa"
  r.args.action = 1;
  PI().EnergyEstimator(r.snap, r.beads, r.args);
  // C' = 100/192 (0.04/4) with the heavier mass; the kinetic value is the spring energy alone.
  EXPECT_NEAR(r.snap.potential_iso, 0.1 + 2 * 100.0 / 192.0 * 0.01, 1e-15);
  EXPECT_NEAR(r.snap.kinetic, 2 * 0.01 / 2 * 0.16, 1e-15);
  r.args.action = 2;
  PI().EnergyEstimator(r.snap, r.beads, r.args);
  // The Suzuki-Chin weights give 0.11667 and twice the correction 0.00833, together 0.125. Only
  // alpha = 0.3 appears, because the bead with the gradient is an even one.
  EXPECT_NEAR(r.snap.potential_iso, (2.0 / 3.0 * 0.05 + 4.0 / 3.0 * 0.15) / 2 + 2 * 100.0 / 72.0 * 0.3 * 0.01, 1e-15);
  EXPECT_NEAR(r.snap.kinetic, 2 * 0.01 / 2 * 0.16, 1e-15);
}

TEST(EnergyEstimator, PAPotentialIsTheMeanBeadEnergy) {
  Ring r = HarmonicPair();
  EXPECT_DOUBLE_EQ(PathIntegralEnergyEstimator::PIMCEnergyEstimator().CalcPAPotential(r.snap, r.beads), 0.2);
}

}  // namespace
}  // namespace vexalo
