// The crossing-seam search through the main cycle on two shifted harmonic wells of one atom in
// the plane, the penalty-function and gradient-projection objectives against their formulas,
// and the settings check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SeamSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_global_module_d.h"

namespace {

using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;

using rivevu_test::kSeamEnergy;
using rivevu_test::kSeamX;
using rivevu_test::kSeamY;
using rivevu_test::TwoWells;

// One search through the main cycle. The last three fields have defaults, so a row states them
// only when it needs Lagrange-Newton settings; the penalty and projection rows run with icoord 0,
// iopt 3 and inithessian -1.
struct SeamCase {
  const char* name;
  int32_t imultistate;
  double penalty_c1;  // 1/(kcal/mol); a large constant puts the penalty minimum on the seam
  double gap;         // largest energy gap accepted at the end (Hartree)
  int32_t iline;      // step control: the gradient-based trust radius
  // Lagrange-Newton: its coordinates and optimiser, and how a new Hessian block is made.
  int32_t icoord = 0, iopt = 3, inithessian = -1;
};

class SeamSearch : public ::testing::TestWithParam<SeamCase> {};

// Runs the optimiser from (0.2, 0.9, 0), then evaluates both wells again at the last point the
// host saw. The position, the energy and the gap are thus checked against the model itself and not
// against values the optimiser reports.
TEST_P(SeamSearch, ReachesTheLowestPointOfTheSeam) {
  const SeamCase& c = GetParam();
  HostSettings s;
  s.start = {0.2, 0.9, 0.0};
  s.codes = {-4};
  s.tolerance = 1e-8;
  s.etolerance = 1e-12;
  s.maxstep = 0.1;
  s.maxcycle = 2000;
  s.multistate = TwoWells;
  s.icoord = c.icoord;
  // The values travel through numbered integer and real parameter slots, so each index must agree
  // with the one the optimiser reads. The row is captured by value, which keeps the callback
  // independent of the reference c.
  s.extra = [c](const ParamArgs& a) {
    a.I(42) = c.imultistate;
    a.D(45) = c.penalty_c1;
    a.I(15) = c.iline;
    a.I(14) = c.iopt;
    a.I(30) = c.inithessian;
  };
  // No single-state surface is passed: energies, gradients and coupling of both states come from
  // s.multistate.
  ASSERT_EQ(RunOptimiser(s, nullptr), "");
  ASSERT_FALSE(Host().conv.empty());
  // The flag of the last convergence record tells a converged search from one that merely ran out
  // of its 2000 cycles.
  EXPECT_EQ(Host().conv.back().converged, 1);
  const std::vector<double>& x = Host().evaluated.back();
  EXPECT_NEAR(x[0], kSeamX, 1e-5);
  EXPECT_NEAR(x[1], kSeamY, 1e-5);
  // Exact equality is intended: code -4 freezes z, so it must keep its starting value without any
  // rounding.
  EXPECT_EQ(x[2], 0.0);
  double e[2], g[6], coupling[3];
  TwoWells(x.data(), e, g, coupling, 3);
  EXPECT_NEAR(e[0], kSeamEnergy, 1e-5);
  EXPECT_LT(std::fabs(e[1] - e[0]), c.gap);
}

// The four trailing numbers of the Lagrange-Newton rows are iline, icoord, iopt and inithessian.
// Those rows share coordinates 10 and optimiser 40 and differ only in how the Hessian is made.
INSTANTIATE_TEST_SUITE_P(
    Methods, SeamSearch,
    ::testing::Values(SeamCase{"PenaltyFunction", 1, 100.0, 1e-6, 2},
                      SeamCase{"GradientProjection", 2, 5.0, 1e-8, 2},
                      SeamCase{"LagrangeNewtonFiniteDifferenceHessian", 3, 5.0, 1e-8, 0, 10, 40, 2},
                      SeamCase{"LagrangeNewtonUpdatedIdentity", 3, 5.0, 1e-8, 0, 10, 40, 4},
                      SeamCase{"LagrangeNewtonDiagonalHessian", 3, 5.0, 1e-8, 0, 10, 40, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The objectives at one geometry of two atoms, from the formulas by hand.
class Objective : public ::testing::Test {
 protected:
  // Fills the global state that the objective routines read, without running an optimiser. The
  // sizes and the method are set before the state arrays are allocated. Both tests share this
  // set-up, the penalty test included, because each calls its own gradient routine directly.
  void SetUp() override {
    using rivevu::glob;
    glob.nat = 1;
    glob.nvar = 3;
    glob.imultistate = 2;
    rivevu::rv_conint_allocate_states();
    rivevu::allocate_r2(glob.xgradient, 3, 1);
    glob.penalty_c1 = 5.0;
    glob.penalty_c2 = 5.0;
    glob.projection_c3 = 1.0;
    glob.projection_c4 = 0.9;
    // g1 = (1, 2, 0), g2 = (3, -1, 1).
    const double g[6] = {1, 2, 0, 3, -1, 1};
    // The flat order is component first, then state: elements 0 to 2 are g1 and 3 to 5 are g2.
    for (int i = 0; i < 6; ++i) glob.msgradient.data()[i] = g[i];
  }
  // glob outlives the test, so the arrays are released and the method goes back to 0; otherwise a
  // later test in the same process would start with a multistate method selected.
  void TearDown() override {
    rivevu::rv_conint_deallocate_states();
    rivevu::deallocate_r2(rivevu::glob.xgradient);
    rivevu::glob.imultistate = 0;
  }
  // Zero-based component of the resulting gradient, unlike the one-based msenergy(i) and
  // mscoupling(i, j).
  static double G(int i) { return rivevu::glob.xgradient.data()[i]; }
};

TEST_F(Objective, PenaltyFunctionAtAGapOfFiveKcal) {
  using rivevu::glob;
  glob.msenergy(1) = -1.0;
  glob.msenergy(2) = -1.0 + 5.0 / 627.511525;
  // With a gap of 5 and c2 = 5, q = 1 + (5/5)^2 = 2. The derivative of c1 c2^2 ln q by the gap is
  // 5 * 2 * 5 / 2 = 25, and the mean energy adds half of each gradient: 25 (g2 - g1) + 0.5 (g1 +
  // g2). The first component is therefore 76.5 - 24.5 = 52.
  rivevu::rv_make_pf_gradient();
  // q = 2: penalty c1 c2^2 ln 2 = 125 ln 2 kcal/mol; v = 25, gradient 25.5 g2 - 24.5 g1.
  EXPECT_NEAR(glob.energy, -1.0 + 2.5 / 627.511525 + 125.0 * std::log(2.0) / 627.511525, 1e-12);
  EXPECT_NEAR(G(0), 25.5 * 3 - 24.5 * 1, 1e-10);
  EXPECT_NEAR(G(1), 25.5 * -1 - 24.5 * 2, 1e-10);
  EXPECT_NEAR(G(2), 25.5 * 1, 1e-10);
}

// State 1 lies above state 2 here, so the signed gap e1 - e2 is +0.2 and f1 points along g1 - g2.
TEST_F(Objective, GradientProjectionWithCoupling) {
  using rivevu::glob;
  glob.msenergy(1) = 0.3;
  glob.msenergy(2) = 0.1;
  glob.mscoupling(1, 1) = 0.0;
  glob.mscoupling(2, 1) = 0.0;
  glob.mscoupling(3, 1) = 2.0;
  rivevu::rv_make_gp_gradient();
  // graddiff = (g1 - g2)/|g1 - g2| = (-2, 3, -1)/sqrt(14); f1 = 2 (0.2) graddiff.
  // coupling (0, 0, 2): minus its part along graddiff, normalised: u = (0,0,2) + (2/14)(-2,3,-1)
  // = (-2/7, 3/7, 13/7) / |.|; f2 = g2 - (graddiff.g2) graddiff - (u.g2) u.
  const double s14 = std::sqrt(14.0);
  const double d[3] = {-2 / s14, 3 / s14, -1 / s14};
  double u[3] = {-2.0 / 7, 3.0 / 7, 13.0 / 7};
  const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  // u has to be a unit vector before b is formed, or b * u would not be the projection of g2 on
  // it.
  for (double& v : u) v /= nu;
  const double g2[3] = {3, -1, 1};
  const double a = d[0] * g2[0] + d[1] * g2[1] + d[2] * g2[2];
  const double b = u[0] * g2[0] + u[1] * g2[1] + u[2] * g2[2];
  // The projected gradient comes with a zero energy, which leaves an energy-based trust radius
  // nothing to compare; the settings check below refuses that combination.
  EXPECT_EQ(glob.energy, 0.0);
  for (int i = 0; i < 3; ++i) {
    // Removing both directions leaves f2 = (21/13, 14/13, 0). For i = 0, f1 = 0.4 * (-2/sqrt(14))
    // = -0.2138, and the weights c4 = 0.9 and 1 - c4 = 0.1 give -0.1924 + 0.1615 = -0.0309.
    const double f1 = 2 * 0.2 * d[i], f2 = g2[i] - a * d[i] - b * u[i];
    EXPECT_NEAR(G(i), 0.9 * f1 + 0.1 * f2, 1e-12) << i;
  }
}

// Settings that do not fit the selected method.
struct RefusalCase {
  const char* name;
  int32_t imultistate, icoord, iopt, iline, nzero, imicroiter;
  const char* message;
  int32_t inithessian = -1;
};

class SeamSettings : public ::testing::TestWithParam<RefusalCase> {};

// A refusal must come before any energy is requested, hence the check that the host evaluated no
// point.
TEST_P(SeamSettings, AreRefusedAtSetUp) {
  const RefusalCase& c = GetParam();
  HostSettings s;
  s.start = {0.2, 0.9, 0.0};
  s.codes = {-4};
  s.icoord = c.icoord;
  s.multistate = TwoWells;
  s.extra = [c](const ParamArgs& a) {
    a.I(14) = c.iopt;
    a.I(15) = c.iline;
    a.I(42) = c.imultistate;
    a.I(77) = c.nzero;
    a.I(80) = c.imicroiter;
    a.I(30) = c.inithessian;
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunOptimiser(s, nullptr), c.message);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The expected text contains the method number 4, padded to four columns, so it fits only the
  // UnknownMethod row.
  if (c.imultistate > 3) EXPECT_EQ(err, "Multistate calculation   4not implemented\n");
  EXPECT_TRUE(Host().evaluated.empty());
}

// Where a row could trip two checks, the other settings are chosen to pass: the soft-mode row of
// Lagrange-Newton sets inithessian to 2, since the default -1 would bring the message about an
// external Hessian, as in the row before it.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SeamSettings,
    ::testing::Values(
        RefusalCase{"PenaltyInLagrangeNewtonCoordinates", 1, 10, 3, 0, 0, 0,
                    "A standard coordinate system must be used with the penalty function method"},
        RefusalCase{"PenaltyWithDampedDynamics", 1, 0, 30, 0, 0, 0,
                    "The selected optimiser is not compatible with the penalty function method"},
        RefusalCase{"PenaltyWithSoftModes", 1, 0, 3, 0, 1, 0,
                    "Soft mode skipping with nzero is not compatible with the penalty function method"},
        RefusalCase{"ProjectionInLagrangeNewtonCoordinates", 2, 10, 3, 2, 0, 0,
                    "A standard coordinate system must be used with the gradient projection method"},
        RefusalCase{"ProjectionWithLagrangeNewtonOptimiser", 2, 0, 40, 2, 0, 0,
                    "The selected optimiser is not compatible with the gradient projection method"},
        RefusalCase{"ProjectionWithEnergyTrustRadius", 2, 0, 3, 1, 0, 0,
                    "Energy-based trust radius not possible with the gradient projection method"},
        RefusalCase{"ProjectionWithSoftModes", 2, 0, 3, 2, 1, 0,
                    "Soft mode skipping with nzero is not compatible with the gradient projection method"},
        RefusalCase{"LagrangeNewtonWithLbfgs", 3, 10, 3, 0, 0, 0,
                    "The Lagrange-Newton optimiser must be used with the Lagrange-Newton method"},
        RefusalCase{"LagrangeNewtonInCartesians", 3, 0, 40, 0, 0, 0,
                    "A Lagrange-Newton coordinate system must be used with the Lagrange-Newton method"},
        RefusalCase{"LagrangeNewtonWithHostHessian", 3, 10, 40, 0, 0, 0,
                    "The Hessian for the Lagrange-Newton method cannot be calculated externally"},
        RefusalCase{"LagrangeNewtonWithSoftModes", 3, 10, 40, 0, 1, 0,
                    "Soft mode skipping with nzero is not supported with the Lagrange-Newton method", 2},
        // The Lagrange-Newton coordinate codes are those of the search alone, 10 to 14.
        RefusalCase{"LagrangeNewtonCoordinatesWithoutTheSearch", 0, 10, 3, 0, 0, 0,
                    "Coordinate type error"},
        RefusalCase{"LagrangeNewtonCoordinateCodeWithoutASystem", 3, 19, 40, 0, 0, 0,
                    "Coordinate type error", 2},
        RefusalCase{"MicroiterativeSearch", 1, 0, 3, 0, 0, 1,
                    "Microiterative conical intersection search is not yet implemented"},
        RefusalCase{"UnknownMethod", 4, 0, 3, 0, 0, 0, "Multistate calculation option error"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
