// The Lagrange-Newton seam search: its gradient and bordered Hessian against finite differences
// of the two model states, the extrapolatable mode and its orthogonalised pair, restart from
// its checkpoint, and the warnings of that checkpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RestartSupport.h"
#include "SeamSupport.h"
#include "TestHost.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_global_module_d.h"

namespace {

namespace fs = std::filesystem;
using rivevu::conint;
using rivevu::glob;
using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;

// The tests drive a Lagrange-Newton search for the lowest point where two state energies meet,
// using model surfaces with known gradients and, for three atoms, a known answer. Full runs go
// from LnSettings through LagrangeNewtonRun to RunOptimiser, which leaves evaluated points and
// convergence reports in Host(). The direct tests instead fill the global glob and conint arrays,
// call the gradient routine once and read the results back from the same arrays. Since that state
// is shared by the whole process, the fixture allocates it before each direct test and releases it
// afterwards. The checkpoint tests pass data between successive runs through files in a scratch
// directory.
constexpr double kKcal = 627.511525;

// Two anharmonic states of one atom in the plane, without coupling:
// E1 = 0.1 (x^2 + y^2) + 0.02 x^3, E2 = 0.1 ((x - 1)^2 + (y - 0.5)^2) + 0.02 y^3 + 0.02.
void Energies(const double* x, double e[2]) {
  // Only x and y enter either energy, so the z components of both gradients stay zero in
  // Anharmonic. At the start point (0.2, 0.9) E1 is 0.08516 and E2 is 0.11458, so the search
  // begins well off the seam.
  const double dx = x[0] - 1.0, dy = x[1] - 0.5;
  e[0] = 0.1 * (x[0] * x[0] + x[1] * x[1]) + 0.02 * x[0] * x[0] * x[0];
  e[1] = 0.1 * (dx * dx + dy * dy) + 0.02 * x[1] * x[1] * x[1] + 0.02;
}

// Both state gradients share one array: state 1 fills g[0] to g[nvar-1] and state 2 begins at
// g[nvar]. The cubic terms give 0.06 x^2 in the x slope of E1 and 0.06 y^2 in the y slope of E2.
// These must stay in step with Energies, because the finite-difference tests differentiate
// Energies and compare with what the search built from these gradients.
void Anharmonic(const double* x, double* e, double* g, double* coupling, int32_t nvar) {
  Energies(x, e);
  for (int32_t i = 0; i < 2 * nvar; ++i) g[i] = 0.0;
  g[0] = 0.2 * x[0] + 0.06 * x[0] * x[0];
  g[1] = 0.2 * x[1];
  g[nvar] = 0.2 * (x[0] - 1.0);
  g[nvar + 1] = 0.2 * (x[1] - 0.5) + 0.06 * x[1] * x[1];
  for (int32_t i = 0; i < nvar; ++i) coupling[i] = 0.0;
}

// The Lagrangian (E1 + E2)/2 + m (E1 - E2) at the plane point (x, y).
double Lagrangian(double x, double y, double m) {
  // Energies takes a host-style pointer to three coordinates, though it reads only the first two.
  const double r[3] = {x, y, 0.0};
  double e[2];
  Energies(r, e);
  return 0.5 * (e[0] + e[1]) + m * (e[0] - e[1]);
}

// Central differences of f along coordinate i of (x, y, m).
template <typename F>
double Derivative(F f, std::vector<double> p, int i, double h = 1e-4) {
  // p arrives by value and q is copied before p is displaced, so the caller's point is untouched
  // and the two points differ by exactly 2h in one coordinate. The cubic terms leave a truncation
  // error of f''' h^2 / 6: for the gap, with f''' = 0.12 and h = 1e-4, that is 2e-10, inside the
  // 1e-9 tolerance of the tests.
  std::vector<double> q = p;
  p[i] += h;
  q[i] -= h;
  return (f(p) - f(q)) / (2.0 * h);
}

double L(const std::vector<double>& p) { return Lagrangian(p[0], p[1], p[2]); }
// The Lagrangian is linear in m, so its value at m = 1 less its value at m = 0 is E1 - E2 whatever
// the mean energy is.
double Gap(const std::vector<double>& p) {
  return Lagrangian(p[0], p[1], 1.0) - Lagrangian(p[0], p[1], 0.0);
}

// Defaults describe an uninterrupted run: no checkpoint written or read, and enough cycles to
// converge. Tests change single fields, so a changed default reaches nearly all the full runs
// here.
struct LnSettings {
  int32_t inithessian = 4;
  int32_t update = -1;  // -1: the library's default (BFGS)
  int32_t maxcycle = 200;
  int32_t dump = 0, restart = 0;
  double ln_t1 = 1.0e-4;  // kcal/mol
  int32_t printl = 0;
  int32_t imultistate = 3;
  int32_t ntasks = 1;
};

HostSettings LagrangeNewtonRun(const LnSettings& r,
                               decltype(HostSettings::multistate) surface = Anharmonic) {
  HostSettings s;
  s.start = {0.2, 0.9, 0.0};
  // Code -4 freezes z. The search is therefore left with x, y and two multipliers, which is why
  // the tests expect four variables and a 4 by 4 Hessian.
  s.codes = {-4};
  s.icoord = r.imultistate == 3 ? 10 : 0;
  s.tolerance = 1e-8;
  s.etolerance = 1e-12;
  s.maxstep = 0.1;
  s.maxcycle = r.maxcycle;
  s.printl = r.printl;
  s.multistate = surface;
  // The settings are captured by value because this hook runs later, inside RunOptimiser, when the
  // caller's object behind the reference may be gone.
  s.extra = [r](const ParamArgs& a) {
    a.I(42) = r.imultistate;
    a.I(14) = r.imultistate == 3 ? 40 : 3;
    a.I(15) = r.imultistate == 3 ? 0 : 2;
    a.I(30) = r.inithessian;
    // A negative value leaves the library's own choice in place, whereas 0 is passed on and turns
    // updates off.
    if (r.update >= 0) a.I(26) = r.update;
    a.I(21) = r.dump;
    a.I(22) = r.restart;
    a.D(49) = r.ln_t1;
    a.I(72) = r.ntasks;
  };
  return s;
}

// The variables, gradient and bordered Hessian at every convergence test that follows a
// complete Hessian.
struct Capture {
  std::vector<double> icoords, igradient, hessian;
};

std::vector<Capture> RunCapturing(const LnSettings& r) {
  std::vector<Capture> captures;
  HostSettings s = LagrangeNewtonRun(r);
  // The hook fires inside the run, so the arrays are copied: later cycles overwrite them, and they
  // need not exist once RunOptimiser returns. Cycles without a complete Hessian are skipped, so
  // the number of captures can be smaller than the number of cycles.
  s.on_conv = [&captures] {
    if (!glob.havehessian) return;
    const auto copy = [](const rivevu::Array<double>& a) {
      return std::vector<double>(a.data(), a.data() + a.size());
    };
    captures.push_back({copy(glob.icoords), copy(glob.igradient), copy(glob.ihessian)});
  };
  EXPECT_EQ(RunOptimiser(s, nullptr), "");
  return captures;
}

// Mode off (t1 = 0), identity and updates: the gradient over (x, y, m1, m2) is that of the
// Lagrangian, and the border is the gradient of the gap.
TEST(LagrangeNewtonSearch, GradientAndBorderMatchFiniteDifferences) {
  LnSettings r;
  // With a zero lower threshold no gap can lie below it, so the extrapolatable mode stays off and
  // the plain Lagrangian formula holds in each capture.
  r.ln_t1 = 0.0;
  const std::vector<Capture> captures = RunCapturing(r);
  ASSERT_GE(captures.size(), 4u);
  int moved_multiplier = 0;
  for (const Capture& c : captures) {
    ASSERT_EQ(c.icoords.size(), 4u);
    const std::vector<double> p = {c.icoords[0], c.icoords[1], c.icoords[2]};
    // While m is zero, an error in the multiplier terms would go unnoticed. The count checked
    // after the loop makes sure that more than two captures had a nonzero m.
    if (p[2] != 0.0) ++moved_multiplier;
    // For i = 2 the derivative along m is E1 - E2, so this line also checks the constraint
    // component of the gradient.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.igradient[i], Derivative(L, p, i), 1e-9) << i;
    EXPECT_EQ(c.igradient[3], 0.0);
    // The Hessian is stored by columns: H(0, 2), the x row of the first multiplier's column, is
    // element 0 + 4 * 2 = 8.
    const auto H = [&c](int i, int j) { return c.hessian[static_cast<size_t>(i + 4 * j)]; };
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(H(i, 2), Derivative(Gap, p, i), 1e-9) << i;
      // Exact equality is intended here: both halves of the border should hold the same stored
      // number, and the entries of the unused second multiplier should be true zeros.
      EXPECT_EQ(H(2, i), H(i, 2));
      EXPECT_EQ(H(i, 3), 0.0);
      EXPECT_EQ(H(3, i), 0.0);
    }
    for (int i = 2; i < 4; ++i)
      for (int j = 2; j < 4; ++j) EXPECT_EQ(H(i, j), 0.0);
  }
  EXPECT_GT(moved_multiplier, 2);
}

// Without updates a new finite-difference block is made in every cycle: it is the Hessian of
// the mean energy at the undisplaced coordinates.
TEST(LagrangeNewtonSearch, FiniteDifferenceBlockIsTheHessianOfTheMeanEnergy) {
  LnSettings r;
  r.inithessian = 2;
  r.update = 0;
  r.maxcycle = 6;
  const std::vector<Capture> captures = RunCapturing(r);
  ASSERT_GE(captures.size(), 3u);
  // Setting m to zero reduces the Lagrangian to the mean energy, so the multiplier reached by the
  // search must not enter the reference. The outer difference uses the larger step 1e-3 because it
  // divides the rounding noise of the inner difference once more.
  const auto mean_gradient = [](int i) {
    return [i](const std::vector<double>& p) { return Derivative(L, {p[0], p[1], 0.0}, i); };
  };
  for (const Capture& c : captures) {
    const std::vector<double> p = {c.icoords[0], c.icoords[1], 0.0};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        EXPECT_NEAR(c.hessian[static_cast<size_t>(i + 4 * j)],
                    Derivative(mean_gradient(i), p, j, 1e-3), 1e-7)
            << i << j;
  }
}

// Direct calls on a two-coordinate search of one atom in the plane.
class LagrangeNewtonGradient : public ::testing::Test {
 protected:
  // The two state allocators take no arguments, so the sizes and the multistate choice are set in
  // glob first. Four variables stand for x, y and two multipliers. The coordinates are zeroed, so
  // both multipliers are zero unless a test sets them.
  void SetUp() override {
    glob.nat = 1;
    glob.nvar = 3;
    glob.nivar = 4;
    glob.imultistate = 3;
    rivevu::allocate_r1(glob.icoords, 4);
    rivevu::allocate_r1(glob.igradient, 4);
    glob.icoords.fill(0.0);
    rivevu::rv_conint_allocate_states();
    rivevu::rv_ln_allocate();
    glob.ln_t1 = 1.0e-4;
    glob.ln_t2 = 1.0;
  }
  // Releases in reverse order and resets the globals that later tests in the process would
  // inherit. The print level matters too: ExtrapolatableMode raises it to 4, while OrthogonalPair
  // expects no output at all.
  void TearDown() override {
    rivevu::rv_ln_deallocate();
    rivevu::rv_conint_deallocate_states();
    rivevu::deallocate_r1(glob.icoords);
    rivevu::deallocate_r1(glob.igradient);
    glob.imultistate = 0;
    glob.nivar = 0;
    rivevu::printl = 0;
  }
  // Writes only the first v.size() elements and leaves the rest as they were. The index from
  // data() starts at 0, whereas the arrays' own call operator starts at 1.
  static void Set(rivevu::Array<double>& a, std::vector<double> v) {
    for (size_t i = 0; i < v.size(); ++i) a.data()[i] = v[i];
  }
  static std::string Run() {
    ::testing::internal::CaptureStdout();
    rivevu::rv_make_ln_gradient_posttrans();
    return ::testing::internal::GetCapturedStdout();
  }
};

// The switch of the extrapolatable mode by the gap, with its report at print level 4.
struct ModeCase {
  const char* name;
  bool before;
  double gap_kcal;  // E1 - E2
  double t1, t2;    // kcal/mol
  bool after;
  std::vector<const char*> lines;  // the report, line by line (the texts before the numbers)
};

class ExtrapolatableMode : public LagrangeNewtonGradient,
                           public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ExtrapolatableMode, FollowsTheGap) {
  const ModeCase& c = GetParam();
  rivevu::printl = 4;
  glob.ln_t1 = c.t1;
  glob.ln_t2 = c.t2;
  conint.extrapolatable = c.before;
  // The case gives the gap in kcal/mol but the energies are in hartree, hence the division. With
  // state 2 at zero, the energy of state 1 is the signed gap.
  glob.msenergy(1) = c.gap_kcal / kKcal;
  glob.msenergy(2) = 0.0;
  Set(conint.igradmean, {0.3, -0.4});
  Set(conint.igraddiff, {2.0, 0.0});
  const std::string out = Run();
  EXPECT_EQ(conint.extrapolatable != 0, c.after);
  std::vector<std::string> lines;
  // Only text ended by a newline becomes a line. The comparison below then checks how each line
  // begins, because the numbers that follow are not part of the expected text.
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  ASSERT_EQ(lines.size(), c.lines.size()) << out;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
  // With both multipliers at zero, the coordinate part of the gradient must be exactly the mean
  // gradient set above.
  if (!c.after) {
    // Mode off: the signed gap, and no multiplier part for the coupling.
    EXPECT_EQ(glob.igradient(3), glob.msenergy(1));
    EXPECT_EQ(glob.igradient(4), 0.0);
    EXPECT_EQ(glob.igradient(1), 0.3);
    EXPECT_EQ(glob.igradient(2), -0.4);
  }
}

constexpr const char* kFound = "Conical intersection seam found: using extrapolatable functions.";
constexpr const char* kLost = "Conical intersection seam lost: extrapolatable functions off.";
constexpr const char* kGap = "Energy gap between states:";
constexpr const char* kBelow = "Below threshold of:       ";
constexpr const char* kAbove = "Above threshold of:       ";

// The switch compares the size of the gap, not its sign, and both comparisons are strict: a gap
// equal to a threshold changes nothing and prints nothing. In ReversedThresholds the gap of 1.5 is
// below 2.0, which turns the mode on, and then above 1.0, which turns it off again in the same
// call, so both reports appear.
INSTANTIATE_TEST_SUITE_P(
    Gap, ExtrapolatableMode,
    ::testing::Values(
        ModeCase{"SeamFound", false, -5.0e-5, 1.0e-4, 1.0, true, {kFound, kGap, kBelow}},
        ModeCase{"SeamLost", true, 2.0, 1.0e-4, 1.0, false, {kLost, kGap, kAbove}},
        ModeCase{"GapAtTheLowerThreshold", false, 1.0e-4, 1.0e-4, 1.0, false, {}},
        ModeCase{"GapAtTheUpperThreshold", true, -1.0, 1.0e-4, 1.0, true, {}},
        ModeCase{"ReversedThresholds",
                 false,
                 1.5,
                 2.0,
                 1.0,
                 false,
                 {kFound, kGap, kBelow, kLost, kGap, kAbove}}),
    [](const auto& info) { return std::string(info.param.name); });

// The orthogonalised pair in a case worked by hand: gap -0.01, gradient difference (2, 0),
// coupling (0.5, 0.5), multipliers 0.1 and -0.2, mean gradient (0.3, -0.4); rotation by
// atan(2)/2, and the pair ordered by the saved gradient difference.
struct PairCase {
  const char* name;
  std::vector<double> saved_diff, saved_coupling;
  std::vector<double> diff, coupling;  // the new pair
  double g3, g4;                       // the multiplier components of the gradient
};

class OrthogonalPair : public LagrangeNewtonGradient,
                       public ::testing::WithParamInterface<PairCase> {};

TEST_P(OrthogonalPair, FollowsTheSavedPair) {
  const PairCase& c = GetParam();
  conint.extrapolatable = 1;
  glob.msenergy(1) = -0.01;
  glob.msenergy(2) = 0.0;
  // The gap of 0.01 hartree is about 6.3 kcal/mol. With the fixture's upper threshold of 1.0 the
  // mode would switch off and no pair would be formed.
  glob.ln_t2 = 100.0;
  glob.icoords(3) = 0.1;
  glob.icoords(4) = -0.2;
  Set(conint.igradmean, {0.3, -0.4});
  Set(conint.igraddiff, {2.0, 0.0});
  Set(conint.icoupling, {0.5, 0.5});
  Set(conint.oldigraddiff, c.saved_diff);
  Set(conint.oldicoupling, c.saved_coupling);
  // The rotation acts on half the difference, (1, 0), and the coupling (0.5, 0.5), with cosine
  // 0.85065 and sine 0.52573. Twice 0.85065 (1, 0) + 0.52573 (0.5, 0.5) gives (2.22703, 0.52573),
  // and 0.85065 (0.5, 0.5) - 0.52573 (1, 0) gives (-0.10041, 0.42533).
  EXPECT_EQ(Run(), "");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NEAR(conint.igraddiff(i), c.diff[i - 1], 1e-7) << i;
    EXPECT_NEAR(conint.icoupling(i), c.coupling[i - 1], 1e-7) << i;
    const double mean = i == 1 ? 0.3 : -0.4;
    // The expected value uses the rotated pair, with the multipliers 0.1 and -0.2 from above;
    // using the original vectors would give a different gradient.
    EXPECT_NEAR(glob.igradient(i), mean + 0.1 * c.diff[i - 1] - 0.2 * c.coupling[i - 1], 1e-7) << i;
  }
  EXPECT_NEAR(glob.igradient(3), c.g3, 1e-7);
  EXPECT_NEAR(glob.igradient(4), c.g4, 1e-7);
  EXPECT_NEAR(conint.igraddiff(1) * conint.icoupling(1) + conint.igraddiff(2) * conint.icoupling(2),
              0.0, 1e-14);
}

// Without exchange the multiplier components are -0.01 * 0.85065 = -0.0085065 and 0.01 * 0.52573 /
// 2 = 0.0026287. In Exchanged the saved difference points along y, nearer the rotated coupling, so
// the roles swap: the coupling is doubled to become the difference, the difference is halved to
// become the coupling, and the components become 0.0052573 and -0.0042533.
INSTANTIATE_TEST_SUITE_P(WorkedCase, OrthogonalPair,
                         ::testing::Values(PairCase{"KeptOrder",
                                                    {1, 0},
                                                    {0, 1},
                                                    {2.2270327, 0.5257311},
                                                    {-0.1004057, 0.4253254},
                                                    -0.0085065,
                                                    0.0026287},
                                           PairCase{"Exchanged",
                                                    {0, 1},
                                                    {1, 0},
                                                    {-0.2008114, 0.8506508},
                                                    {1.1135164, 0.2628656},
                                                    0.0052573,
                                                    -0.0042533},
                                           // A saved pair of no length gives undefined cosines: no
                                           // exchange, both signs positive.
                                           PairCase{"NoSavedPair",
                                                    {0, 0},
                                                    {0, 0},
                                                    {2.2270327, 0.5257311},
                                                    {-0.1004057, 0.4253254},
                                                    -0.0085065,
                                                    0.0026287}),
                         [](const auto& info) { return std::string(info.param.name); });

// The search with its print level above 5 reports each stage.
TEST(LagrangeNewtonSearch, ReportsEveryStageAtHighPrintLevel) {
  LnSettings r;
  r.printl = 6;
  ::testing::internal::CaptureStdout();
  const std::string error = RunOptimiser(LagrangeNewtonRun(r, rivevu_test::TwoWells), nullptr);
  // The capture is ended before the assertion, which would otherwise return from the test with
  // standard output still redirected.
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(error, "");
  // The newline put before each text requires it to start a line, so a match in the middle of
  // another message does not count.
  for (const char* text :
       {"Calculating base Lagrange-Newton gradients",
        "LN energy:", "Mean of state gradients:", "Difference of state gradients:",
        "Mean of state gradients in internals:", "Difference of state gradients in internals:",
        "Interstate coupling gradient in internals:", "Calculating full Lagrange-Newton gradient",
        kFound, "Orthogonalising gradient difference and coupling vectors",
        "Orthogonalised gradient difference:", "Orthogonalised interstate coupling:",
        "Check of orthogonality: dot product: ", "LN gradient:", "Hessian update gradient 1:",
        "Hessian update gradient 2:", "Lagrange-Newton Hessian:"})
    EXPECT_NE(out.find(std::string("\n") + text), std::string::npos) << text;
}

// Three atoms: E1 = k/2 sum (r_ij - 1)^2 over the three pairs, E2 the same with r12 at rest at
// 1.5, plus c. E1 - E2 = k/2 (r12 - 1.25) - c is zero on the seam r12 = 1.25 + 2c/k = 1.35, and
// E1 there is lowest with r13 = r23 = 1: E1 = k/2 0.35^2 = 0.01225 (k = 0.2, c = 0.01).
void Triatomic(const double* x, double* e, double* g, double* coupling, int32_t nvar) {
  constexpr double k = 0.2, c = 0.01;
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  e[0] = 0.0;
  e[1] = c;
  // The outputs are cleared here because contributions are accumulated pair by pair, and the seam
  // test passes uninitialised arrays.
  for (int32_t i = 0; i < 2 * nvar; ++i) g[i] = 0.0;
  for (int32_t i = 0; i < nvar; ++i) coupling[i] = 0.0;
  for (int p = 0; p < 3; ++p) {
    const int a = pairs[p][0], b = pairs[p][1];
    double d[3], r2 = 0.0;
    for (int q = 0; q < 3; ++q) d[q] = x[3 * b + q] - x[3 * a + q], r2 += d[q] * d[q];
    const double r = std::sqrt(r2);
    for (int s = 0; s < 2; ++s) {
      // Only the first pair in the second state has the longer rest length; this single difference
      // creates the seam.
      const double rest = (p == 0 && s == 1) ? 1.5 : 1.0;
      e[s] += 0.5 * k * (r - rest) * (r - rest);
      for (int q = 0; q < 3; ++q) {
        // d points from atom a to atom b, so the slope is added to b and subtracted from a. Each
        // state's gradient then sums to zero over the atoms, as it must for an energy that depends
        // on distances alone.
        const double f = k * (r - rest) * d[q] / r;
        g[s * nvar + 3 * b + q] += f;
        g[s * nvar + 3 * a + q] -= f;
      }
    }
  }
}

double Distance(const std::vector<double>& x, int a, int b) {
  double r2 = 0.0;
  for (int q = 0; q < 3; ++q) r2 += (x[3 * b + q] - x[3 * a + q]) * (x[3 * b + q] - x[3 * a + q]);
  return std::sqrt(r2);
}

struct CoordinateCase {
  const char* name;
  int32_t icoord;
};

class LagrangeNewtonCoordinates : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(LagrangeNewtonCoordinates, ReachTheSeamMinimumOfThreeAtoms) {
  HostSettings s;
  s.start = {0.0, 0.0, 0.0, 1.1, 0.0, 0.0, 0.5, 0.9, 0.1};
  s.icoord = GetParam().icoord;
  // The residue-based coordinate systems need atoms that belong to a residue, so all three get the
  // same positive code. The Cartesian case keeps the default codes.
  if (s.icoord != 10) s.codes = {1, 1, 1};
  s.tolerance = 1e-8;
  s.etolerance = 1e-12;
  s.maxstep = 0.1;
  s.maxcycle = 300;
  s.multistate = Triatomic;
  s.extra = [](const ParamArgs& a) {
    a.I(42) = 3;
    a.I(14) = 40;
    a.I(15) = 0;
    a.I(30) = 4;
  };
  ASSERT_EQ(RunOptimiser(s, nullptr), "");
  ASSERT_FALSE(Host().conv.empty());
  EXPECT_EQ(Host().conv.back().converged, 1);
  // The checks use distances and not coordinates, because the energies do not fix the position or
  // orientation of the molecule.
  const std::vector<double>& x = Host().evaluated.back();
  EXPECT_NEAR(Distance(x, 0, 1), 1.35, 1e-5);
  EXPECT_NEAR(Distance(x, 0, 2), 1.0, 1e-5);
  EXPECT_NEAR(Distance(x, 1, 2), 1.0, 1e-5);
  double e[2], g[18], coupling[9];
  Triatomic(x.data(), e, g, coupling, 9);
  EXPECT_NEAR(e[0], 0.01225, 1e-5);
  EXPECT_LT(std::fabs(e[1] - e[0]), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Systems, LagrangeNewtonCoordinates,
                         ::testing::Values(CoordinateCase{"Cartesian", 10},
                                           CoordinateCase{"Hdlc", 11},
                                           CoordinateCase{"HdlcTotalConnection", 12},
                                           CoordinateCase{"Dlc", 13},
                                           CoordinateCase{"DlcTotalConnection", 14}),
                         [](const auto& info) { return std::string(info.param.name); });

// Restart from the checkpoint.
using LagrangeNewtonCheckpoint = rivevu_test::ScratchDirectoryTest;

struct Outcome {
  std::string error, out;
  std::vector<double> last;
  size_t evaluations = 0;
};

// Gathers error, output and evaluations before another run replaces what Host() holds. If a run
// stops before its first evaluation, last stays empty and evaluations is 0.
Outcome RunOn(const LnSettings& r) {
  Outcome o;
  ::testing::internal::CaptureStdout();
  o.error = RunOptimiser(LagrangeNewtonRun(r), nullptr);
  o.out = ::testing::internal::GetCapturedStdout();
  o.evaluations = Host().evaluated.size();
  if (!Host().evaluated.empty()) o.last = Host().evaluated.back();
  return o;
}

struct RestartCase {
  const char* name;
  int32_t inithessian;
  int32_t k;           // cycles before the stop
  int32_t ntasks = 1;  // task farms: the checkpoint is then taken after the Hessian step
};

class LagrangeNewtonRestart : public LagrangeNewtonCheckpoint,
                              public ::testing::WithParamInterface<RestartCase> {};

TEST_P(LagrangeNewtonRestart, ReachesTheUninterruptedResult) {
  const RestartCase& c = GetParam();
  LnSettings whole;
  whole.inithessian = c.inithessian;
  whole.ntasks = c.ntasks;
  const Outcome full = RunOn(whole);
  ASSERT_EQ(full.error, "");
  double e[2];
  Energies(full.last.data(), e);
  // Guards the comparison: the uninterrupted run must itself have reached the seam, or agreement
  // with it would prove little.
  ASSERT_LT(std::fabs(e[0] - e[1]), 1e-8);

  LnSettings first = whole;
  first.maxcycle = c.k;
  first.dump = 1;
  const Outcome stopped = RunOn(first);
  ASSERT_EQ(stopped.error, "");
  // At least three evaluations must remain, so that the resumed run has real work to do.
  ASSERT_LT(stopped.evaluations + 2, full.evaluations);
  EXPECT_TRUE(fs::exists("rv_conint.chk"));

  LnSettings again = whole;
  again.restart = 1;
  again.dump = 1;
  const Outcome resumed = RunOn(again);
  ASSERT_EQ(resumed.error, "");
  // The two counts must add up exactly: a larger sum would mean that the restart repeated points,
  // such as those of a finite-difference Hessian, and a smaller one that it took another path.
  EXPECT_EQ(stopped.evaluations + resumed.evaluations, full.evaluations);
  ASSERT_EQ(resumed.last.size(), full.last.size());
  for (size_t i = 0; i < full.last.size(); ++i) EXPECT_NEAR(resumed.last[i], full.last[i], 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Hessians, LagrangeNewtonRestart,
                         ::testing::Values(RestartCase{"UpdatedIdentity", 4, 3},
                                           RestartCase{"FiniteDifferences", 2, 2},
                                           RestartCase{"DiagonalFiniteDifferences", 3, 2},
                                           RestartCase{"UpdatedIdentityTaskFarm", 4, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged checkpoint of the search stops the restart with a warning naming file and record.
struct DamageCase {
  const char* name;
  void (*damage)();
  const char* warning;
};

class DamagedConintCheckpoint : public LagrangeNewtonCheckpoint,
                                public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedConintCheckpoint, StopsTheRestart) {
  const DamageCase& c = GetParam();
  LnSettings first;
  first.maxcycle = 3;
  first.dump = 1;
  ASSERT_EQ(RunOn(first).error, "");
  c.damage();
  LnSettings again;
  again.restart = 1;
  const Outcome o = RunOn(again);
  EXPECT_EQ(o.error, "Restart attempt failed");
  // The damage must be noticed while reading, before the host is asked for any energy.
  EXPECT_EQ(o.evaluations, 0u);
  EXPECT_NE(o.out.find(std::string("Checkpoint reading WARNING: ") + c.warning), std::string::npos)
      << o.out;
}

// Keeps 16 bytes beyond the position found for the record, so reading meets the end of the file
// within the data and not at a separator.
void CutData() {
  rivevu_test::Cut("rv_conint.chk", rivevu_test::AfterSeparator("rv_conint.chk", "LN data") + 16);
}
void CutEnd() {
  rivevu_test::Cut("rv_conint.chk", rivevu_test::Bytes("rv_conint.chk").size() - 10);
}
// Changes one byte just ahead of that position and keeps the file size. The expected warning
// therefore names the same record as CutData but does not mention the end of the file.
void DamageLength() {
  std::string b = rivevu_test::Bytes("rv_conint.chk");
  b[rivevu_test::AfterSeparator("rv_conint.chk", "LN data") - 4] -= 1;
  rivevu_test::Store("rv_conint.chk", b);
}

INSTANTIATE_TEST_SUITE_P(
    Restart, DamagedConintCheckpoint,
    ::testing::Values(
        DamageCase{"MissingFile", [] { fs::remove("rv_conint.chk"); },
                   "File rv_conint.chk not found"},
        DamageCase{
            "CutInsideTheData", CutData,
            "Error (EOF) reading conint checkpoint file (rv_conint.chk, record of \"LN data\")"},
        DamageCase{"DamagedLength", DamageLength,
                   "Error reading conint checkpoint file (rv_conint.chk, record of \"LN data\")"},
        DamageCase{"CutInsideTheClosingSeparator", CutEnd,
                   "Error (EOF) reading file at separator END LN data (rv_conint.chk)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The penalty-function method keeps nothing beyond the global file.
TEST_F(LagrangeNewtonCheckpoint, PenaltyFunctionRunWritesNoConintFile) {
  LnSettings first;
  first.imultistate = 1;
  first.maxcycle = 3;
  first.dump = 1;
  ASSERT_EQ(RunOn(first).error, "");
  EXPECT_TRUE(fs::exists("rv_global.chk"));
  EXPECT_FALSE(fs::exists("rv_conint.chk"));
  LnSettings again = first;
  again.maxcycle = 200;
  // The same restart setting fails in MissingFile for want of rv_conint.chk; here the run must
  // succeed without it.
  again.restart = 1;
  EXPECT_EQ(RunOn(again).error, "");
}

}  // namespace
