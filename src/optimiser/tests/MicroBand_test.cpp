// Microiterations in whole band and dimer runs: a Mueller-Brown atom (inner region) carries a
// spectator atom (outer region) on a spring; the micro phases relax the spectator of every
// image (the band) or of the midpoint (the dimer) while the macro steps find the saddle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "TestHost.h"
#include "optimiser/rv_global_module_d.h"
#include "support/CaptureStdout.h"

namespace {

using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;

const double kOffset[3] = {0.5, -0.3, 0.2};
constexpr double kSpring = 40.0;

// Saddle S1 of the surface between minima A and C, by Newton iteration on its analytic gradient
// and Hessian (Python, converged to 1e-9).
constexpr double kSaddle[2] = {-0.822001559, 0.624312803};
constexpr double kSaddleEnergy = -40.66484351;

// Mueller-Brown in x, y of atom 1 (z frozen) plus a spring that holds atom 2 at
// coupling x (atom 1) + offset. With the spectator at rest the energy is the bare surface, so
// the saddle of atom 1 is S1 whatever the coupling.
struct Carried {
  double coupling;
  double operator()(const double* x, double* g, int32_t) const {
    double e = rivevu_test::MuellerBrown2(x[0], x[1], g, nullptr);
    g[2] = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double d = x[3 + k] - coupling * x[k] - kOffset[k];
      e += 0.5 * kSpring * d * d;
      g[3 + k] = kSpring * d;
      if (k < 2) g[k] -= coupling * kSpring * d;
    }
    return e;
  }
  // Largest displacement of the spectator from its rest position.
  double Strain(const double* x) const {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s = std::max(s, std::fabs(x[3 + k] - coupling * x[k] - kOffset[k]));
    return s;
  }
};

HostSettings CarriedRun(int32_t icoord, std::vector<double> from, std::vector<double> to) {
  HostSettings s;
  s.start = from;
  s.coords2 = to;
  s.codes = {-4, 0};  // z of atom 1 frozen
  s.icoord = icoord;
  s.tolerance = 1e-3;
  s.etolerance = 1e-6;
  s.maxcycle = 3000;
  s.maxstep = 0.05;
  s.extra = [](const ParamArgs& a) {
    a.I(80) = 1;  // microiterations: atom 1 inner, atom 2 outer
    const int32_t nat = a.nvarin() / 3;
    a.atom_spec()[2 * nat] = 1;
    a.atom_spec()[2 * nat + 1] = 0;
  };
  return s;
}

// Runs the settings on the surface and checks that the run took micro steps and ended by the
// macro convergence test, before the cycle limit.
void ExpectConverged(const HostSettings& s, const Carried& surface) {
  std::string message;
  tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, surface); });
  ASSERT_EQ(message, "");
  EXPECT_GT(rivevu::stat.nmicro, 0);
  EXPECT_LT(rivevu::stat.ncycle, s.maxcycle);
  ASSERT_FALSE(Host().conv.empty());
  EXPECT_EQ(Host().conv.back().converged, 1);
}

TEST(MicroBand, RelaxesTheSpectatorOfEveryImageWithBandForcesInMacroCyclesOnly) {
  // The spectator's rest position does not follow atom 1: each micro phase relaxes it on every
  // image, the band of atom 1 is then the band of the bare surface. Minima A and C, the
  // spectators 0.2 off their rest positions. Whether and when the band converges and spawns its
  // climbing image depends on rounding (the path differs between instruction sets), so the
  // checks are those every path meets: micro steps are taken, the band forces and their report
  // belong to the macro cycles only (one report per macro cycle, none from the micro cycles),
  // and every image's spectator ends at rest.
  const Carried surface{0.0};
  HostSettings s = CarriedRun(100, {-0.558223635, 1.441725842, 0.0, 0.6, -0.5, 0.0},
                              {-0.050010823, 0.466694105, 0.0, 0.3, -0.1, 0.4});
  s.nimage = 8;
  s.neb_spring = 3.0;
  s.tolerance = 0.01;
  s.maxcycle = 400;
  std::string message;
  tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, surface); });
  ASSERT_EQ(message, "");
  EXPECT_GT(rivevu::stat.nmicro, 0);
  ASSERT_FALSE(Host().neb.empty());
  EXPECT_EQ(Host().neb.size(), static_cast<size_t>(rivevu::stat.ncycle));
  const rivevu_test::NebReport& last = Host().neb.back();
  for (size_t i = 0; i < 7; ++i) EXPECT_LT(surface.Strain(&last.coords[6 * i]), 1e-3) << i;
}

TEST(MicroDimer, RelaxesTheSpectatorOfTheMidpointAndFindsTheSaddle) {
  // A weakly coupled spectator (its rest position follows atom 1 by 5 %), up to 0.72 off its
  // rest; the start axis has spectator parts.
  const Carried surface{0.05};
  HostSettings s = CarriedRun(220, {-0.75, 0.55, 0.0, -0.05, 0.45, 0.0},
                              {-0.74, 0.55, 0.0, -0.24, 0.25, 0.2});
  ASSERT_NO_FATAL_FAILURE(ExpectConverged(s, surface));
  const rivevu_test::PutCoords* ts = nullptr;
  for (const auto& p : Host().put_coords)
    if (p.mode == 3) ts = &p;
  ASSERT_NE(ts, nullptr);
  EXPECT_NEAR(ts->coords[0], kSaddle[0], 1e-3);
  EXPECT_NEAR(ts->coords[1], kSaddle[1], 1e-3);
  EXPECT_NEAR(ts->energy, kSaddleEnergy, 1e-2);
  EXPECT_LT(surface.Strain(ts->coords.data()), 1e-3);
}

}  // namespace
