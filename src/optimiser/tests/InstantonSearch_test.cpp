// An instanton search through the library's main cycle: the symmetric Eckart barrier
// V0 sech^2(x/a) for one atom of hydrogen or deuterium, its initial path built around the
// barrier top, converged below the crossover temperature to the closed-form action of the
// periodic orbit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;

constexpr double kV0 = rivevu_test::kV0, kA = rivevu_test::kA;
constexpr double kAmu = 1822.888484264545;  // electron masses per amu

using ResetRecords = rivevu_test::ResetInstantonRecords;

// The barrier along x; y and z feel no force.
double Eckart(const double* x, double* g, int32_t n) {
  for (int32_t k = 0; k < n; ++k) g[k] = 0.0;
  const double s = 1.0 / std::cosh(x[0] / kA);
  g[0] = -2.0 * kV0 * s * s * std::tanh(x[0] / kA) / kA;
  return kV0 * s * s;
}

using rivevu_test::Crossover;
using rivevu_test::OrbitAction;

struct SearchCase {
  const char* name;
  double mass;     // amu
  int32_t nimage;
  double distort;  // bohr, inside the turning points
  double tolerance;  // relative deviation from the closed form allowed at this image count
  double tolrot;     // degrees: below 90 the transition mode is found by rotation
};

class InstantonSearch : public tarnu_test::InScratchDirectory<>,
                        public ::testing::WithParamInterface<SearchCase> {
 protected:
  InstantonSearch() : InScratchDirectory("instanton_search") {}
};

TEST_P(InstantonSearch, ConvergesToTheOrbitActionBelowCrossover) {
  ResetRecords reset;
  const SearchCase& c = GetParam();
  const double t = 100.0, m = c.mass * kAmu;
  ASSERT_LT(t, Crossover(m));
  rivevu_test::HostSettings s;
  s.start = {0.0, 0.0, 0.0};   // the barrier top is the midpoint
  s.coords2 = {1.0, 0.0, 0.0};  // the direction of the path
  s.icoord = 190;
  s.nimage = c.nimage;
  s.neb_spring = 0.0;  // equal intervals
  s.masses = {c.mass};
  s.tolerance = 1e-9;
  s.etolerance = 1e-12;
  s.maxcycle = 2000;
  s.maxstep = 2.0;
  s.extra = [&](const rivevu_test::ParamArgs& a) {
    a.I(14) = 3;         // L-BFGS along the path with the transition mode reversed
    a.D(34) = c.tolrot;
    a.D(53) = c.distort;
    a.I(54) = 1;         // mass-weighted coordinates
    a.D(58) = t;
  };
  std::string message;
  tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, Eckart); });
  ASSERT_EQ(message, "");
  const auto& conv = rivevu_test::Host().conv;
  ASSERT_FALSE(conv.empty());
  EXPECT_EQ(conv.back().converged, 1) << conv.size() << " tests";
  const double exact = OrbitAction(m, t);
  const double deviation = qts.S_ins / exact - 1.0;
  RecordProperty("action_deviation", std::to_string(deviation));
  EXPECT_LT(std::fabs(deviation), c.tolerance) << qts.S_ins << " against " << exact;
  std::printf("%s: %d images, S = %.6f hbar, closed form %.6f, deviation %.2e, %zu cycles\n", c.name,
              c.nimage, qts.S_ins, exact, deviation, conv.size());
}

INSTANTIATE_TEST_SUITE_P(
    Isotopes, InstantonSearch,
    ::testing::Values(SearchCase{"hydrogen", 1.00782503223, 16, 1.2, 3e-3, 90.0},
                      SearchCase{"deuterium", 2.01410177812, 16, 0.9, 3e-3, 90.0},
                      SearchCase{"hydrogen_fine", 1.00782503223, 64, 1.2, 2e-4, 90.0},
                      SearchCase{"hydrogen_rotated_mode", 1.00782503223, 16, 1.2, 3e-3, 5.0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace
