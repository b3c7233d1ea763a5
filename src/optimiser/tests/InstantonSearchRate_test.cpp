// An instanton calculation as a user runs it, through the library's main cycle twice: a search
// for the instanton of the symmetric Eckart barrier V0 sech^2(x/a) by Newton-Raphson steps on
// the action Hessian (the image Hessians from the host, then updated), started from the
// Hessian of the barrier top and leaving its path in qts_coords.txt, and the rate calculation
// (optimiser code 12) from that file. The rate is checked against the exact thermal flux of
// the barrier, for hydrogen and deuterium, and so is their isotope effect; so is the isotope
// effect of the harmonic rates with the Eckart factor (optimiser code 13) of a deuterium run
// against the rate table of the hydrogen run. A search with the finite-difference Hessian
// setting builds no image Hessian by differences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "RateTableSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::ExactEckartFlux;
using rivevu_test::ReportValue;
using rivevu_test::ResetInstantonRecords;

constexpr double kAmu = 1822.888484264545;  // electron masses per amu
constexpr double kHydrogenAmu = 1.00782503223, kDeuteriumAmu = 2.01410177812;
constexpr double kV0 = rivevu_test::kV0, kA = rivevu_test::kA;

// The barrier along x in Cartesian bohr, with its Cartesian Hessian; y and z feel nothing.
double Eckart(const double* x, double* g, int32_t n) {
  for (int32_t k = 0; k < n; ++k) g[k] = 0.0;
  const double s = 1.0 / std::cosh(x[0] / kA);
  g[0] = -2.0 * kV0 * s * s * std::tanh(x[0] / kA) / kA;
  return kV0 * s * s;
}

bool EckartHessian(const double* x, double* h, int32_t n) {
  for (int32_t k = 0; k < n * n; ++k) h[k] = 0.0;
  const double s = 1.0 / std::cosh(x[0] / kA), t = std::tanh(x[0] / kA);
  h[0] = 2.0 * kV0 / (kA * kA) * s * s * (2.0 * t * t - s * s);
  return true;
}

// One atom of the given mass (amu) moving along x only, at temperature t, on nimage images of
// an instanton path (optimiser code iopt), or at the barrier top for its Hessian and thermal
// analysis (iopt 11).
rivevu_test::HostSettings Settings(double mass_amu, int32_t nimage, double t, int32_t iopt, int32_t printl = -99) {
  rivevu_test::HostSettings s;
  s.start = {0.0, 0.0, 0.0};
  s.coords2 = {1.0, 0.0, 0.0};  // the direction of the initial path through the barrier top
  s.codes = {-34};              // x free
  s.masses = {mass_amu};
  s.icoord = iopt == 11 || iopt == 13 ? 0 : 190;
  s.nimage = nimage;
  s.neb_spring = 0.0;  // equal intervals
  s.tolerance = 1e-7;
  s.etolerance = 1e-12;
  s.maxcycle = 300;
  s.maxstep = 5.0;
  s.printl = printl != -99 ? printl : iopt == 12 ? 2 : 0;
  s.hessian = EckartHessian;
  s.extra = [=](const rivevu_test::ParamArgs& a) {
    a.I(14) = iopt;
    a.I(30) = 0;    // image Hessians from the host
    a.D(53) = 0.8;  // initial half width of the path, bohr
    a.I(54) = 1;    // mass-weighted
    a.D(58) = t;
    a.I(77) = 0;    // no zero modes
  };
  return s;
}

// The reactant: the atom free along x far from the barrier, at energy 0 (no vibration), so
// that the rate is the thermal flux.
void WriteFreeReactant(double mass_amu) {
  ResetInstantonRecords reset;
  glob.nat = 1;
  rivevu_test::Fresh(glob.mass, 1);
  glob.mass(1) = mass_amu;
  const double x[3] = {0.0, 0.0, 0.0};
  write_qts_reactant(1, 0, 0.0, x, nullptr, "");
}

struct Outcome {
  int32_t cycles = 0, converged = 0;
  double action = 0.0, ln_rate = NAN;
};

std::string RunQuietly(const rivevu_test::HostSettings& s, std::string* out = nullptr) {
  ResetInstantonRecords reset;
  std::string message;
  const std::string text =
      tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, Eckart); });
  if (out != nullptr) *out = "\n" + text;
  return message;
}

// The Hessian of the barrier top from its thermal analysis for the isotope of mass
// hessian_amu, the search started from it, then the rate from the search's path file, in the
// scratch directory of the test.
Outcome SearchThenRate(double mass_amu, double hessian_amu, int32_t nimage, double t) {
  Outcome run;
  EXPECT_EQ(RunQuietly(Settings(hessian_amu, 1, t, 11)), "");
  EXPECT_EQ(std::rename("qts_hessian_ts.txt", "qts_hessian.txt"), 0);
  {
    ResetInstantonRecords reset;
    std::string message;
    tarnu_test::CaptureStdout(
        [&] { message = rivevu_test::RunOptimiser(Settings(mass_amu, nimage, t, 20), Eckart); });
    EXPECT_EQ(message, "");
    const auto& conv = rivevu_test::Host().conv;
    run.cycles = static_cast<int32_t>(conv.size());
    run.converged = conv.empty() ? 0 : conv.back().converged;
    run.action = qts.S_ins;
  }
  WriteFreeReactant(mass_amu);
  ResetInstantonRecords reset;
  std::string message;
  const std::string out = "\n" + tarnu_test::CaptureStdout([&] {
    message = rivevu_test::RunOptimiser(Settings(mass_amu, nimage, t, 12), Eckart);
  });
  EXPECT_EQ(message, "") << out;
  run.ln_rate = ReportValue(out, "ln(Rate)                           ");
  return run;
}

class InstantonSearchRate : public tarnu_test::InScratchDirectory<> {
 protected:
  InstantonSearchRate() : InScratchDirectory("instanton_search_rate") {}
};

// 100 K lies well below the crossover temperatures, 234.5 K for H and 166.0 K for D.
TEST_F(InstantonSearchRate, HydrogenAndDeuteriumAgainstTheExactFlux) {
  const double t = 100.0;
  EXPECT_LT(t, 0.65 * rivevu_test::Crossover(kDeuteriumAmu * kAmu));
  const int32_t nimage = 32;
  double ln_rate[2];
  const double masses[2] = {kHydrogenAmu, kDeuteriumAmu};
  for (int k = 0; k < 2; ++k) {
    // Deuterium starts from the barrier-top Hessian of hydrogen, weighted anew for its mass.
    const Outcome run = SearchThenRate(masses[k], kHydrogenAmu, nimage, t);
    EXPECT_EQ(run.converged, 1) << run.cycles << " cycles";
    // 32 images leave the action within 1e-3 of the continuous orbit's.
    EXPECT_NEAR(run.action / rivevu_test::OrbitAction(masses[k] * kAmu, t), 1.0, 1e-3);
    const double exact = std::log(ExactEckartFlux(masses[k] * kAmu, t));
    const double deviation = std::exp(run.ln_rate - exact) - 1.0;
    std::printf("[ %s at %.0f K: %d cycles, S = %.6f, instanton/exact - 1 %+.4f ]\n", k == 0 ? "H" : "D", t,
                run.cycles, run.action, deviation);
    EXPECT_LT(std::fabs(deviation), 0.2);
    ln_rate[k] = run.ln_rate;
  }
  const double kie = std::exp(ln_rate[0] - ln_rate[1]);
  const double exact = ExactEckartFlux(kHydrogenAmu * kAmu, t) / ExactEckartFlux(kDeuteriumAmu * kAmu, t);
  std::printf("[ KIE H/D at %.0f K: instanton %.4g, exact %.4g ]\n", t, kie, exact);
  EXPECT_GT(exact, 100.0);
  EXPECT_NEAR(kie / exact, 1.0, 0.2);
}

// A search takes its image Hessians from the barrier-top file and from updates whatever the
// Hessian setting, so it never builds one by finite differences over several evaluations: with
// the finite-difference setting it evaluates nothing but the images of each cycle and reaches
// the instanton of the search with the host's Hessians.
TEST_F(InstantonSearchRate, SearchBuildsNoImageHessianByFiniteDifferences) {
  const int32_t nimage = 16;
  double action[2] = {0.0, 0.0};
  const int32_t settings[2] = {0, 2};  // from the host; finite differences
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(settings[k]);
    EXPECT_EQ(RunQuietly(Settings(kHydrogenAmu, 1, 100.0, 11)), "");
    ASSERT_EQ(std::rename("qts_hessian_ts.txt", "qts_hessian.txt"), 0);
    rivevu_test::HostSettings s = Settings(kHydrogenAmu, nimage, 100.0, 20);
    const auto base = s.extra;
    const int32_t inithessian = settings[k];
    s.extra = [=](const rivevu_test::ParamArgs& a) {
      base(a);
      a.I(30) = inithessian;
    };
    ResetInstantonRecords reset;
    std::string message;
    tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, Eckart); });
    ASSERT_EQ(message, "");
    const auto& conv = rivevu_test::Host().conv;
    ASSERT_FALSE(conv.empty());
    EXPECT_EQ(conv.back().converged, 1);
    EXPECT_EQ(rivevu_test::Host().evaluated.size(), static_cast<size_t>(nimage) * conv.size());
    action[k] = qts.S_ins;
  }
  EXPECT_NEAR(action[1], action[0], 1e-9 * std::fabs(action[0]));
}

// The harmonic rates of one isotope from the data files of its barrier top (its thermal
// analysis) and of the free reactant, over 200 K and 100 K.
void HarmonicRates(double mass_amu) {
  EXPECT_EQ(RunQuietly(Settings(mass_amu, 1, 100.0, 11)), "");
  WriteFreeReactant(mass_amu);
  std::ofstream("class.in") << "rates\n0 0 ! zero modes\n200 100 2 ! T\n";
  EXPECT_EQ(RunQuietly(Settings(mass_amu, 1, 100.0, 13)), "");
}

// With a free reactant the classical rate does not depend on the mass, and the Eckart factor
// of the fitted barrier (its height and curvature are those of the model itself) makes each
// rate the exact thermal flux.
TEST_F(InstantonSearchRate, HarmonicIsotopeEffectFromTheHydrogenRateTable) {
  HarmonicRates(kHydrogenAmu);
  ASSERT_EQ(std::rename("arrhenius", "rate_H"), 0);
  HarmonicRates(kDeuteriumAmu);
  const auto rows = rivevu_test::Rows("kie");
  ASSERT_EQ(rows.size(), 2u) << tarnu_test::FileText("kie");
  const double temps[2] = {200.0, 100.0};
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    const double exact =
        ExactEckartFlux(kHydrogenAmu * kAmu, temps[i]) / ExactEckartFlux(kDeuteriumAmu * kAmu, temps[i]);
    std::printf("[ harmonic KIE H/D at %.0f K: Eckart %.5g, exact %.5g ]\n", temps[i], rows[i][4], exact);
    EXPECT_NEAR(rows[i][0], temps[i], 1e-6);
    EXPECT_NEAR(rows[i][1], 1.0, 1e-9);
    EXPECT_GT(rows[i][4], rows[i][3]);  // deep tunnelling: beyond the Wigner estimate
    EXPECT_NEAR(rows[i][4] / exact, 1.0, 1e-3);
  }
}

// The reports of each run of the chain at a high print level.
struct ReportCase {
  const char* name;
  int32_t iopt, printl;
  std::vector<const char*> lines;
};

class ChainReports : public InstantonSearchRate, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ChainReports, ShowTheirLines) {
  const ReportCase& c = GetParam();
  const double t = 100.0;
  // The runs before the one reported leave the files it reads.
  EXPECT_EQ(RunQuietly(Settings(kHydrogenAmu, 1, t, 11)), "");
  WriteFreeReactant(kHydrogenAmu);
  std::ofstream("class.in") << "rates\n0 0 ! zero modes\n200 100 2 ! T\n";
  ASSERT_EQ(std::rename("qts_hessian_ts.txt", "qts_hessian.txt"), 0);
  if (c.iopt == 12) {
    EXPECT_EQ(RunQuietly(Settings(kHydrogenAmu, 16, t, 20)), "");
  }
  std::string out;
  EXPECT_EQ(RunQuietly(Settings(kHydrogenAmu, 16, t, c.iopt, c.printl), &out), "");
  for (const char* line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  if (c.iopt == 13) {
    const size_t at = out.find("Crossover Temperature        ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(out.substr(at + 29, 18)) / rivevu_test::Crossover(kHydrogenAmu * kAmu), 1.0, 1e-7);
    // The imaginary mode of the barrier top: eigenvalue -omega_b^2, wave number -omega_b in
    // hartree times 219474.6314 cm^-1 per hartree; the free reactant has no mode.
    const std::string row = "\n    1" + std::string(25, ' ');
    const size_t mode = out.find(row);
    ASSERT_NE(mode, std::string::npos) << out;
    const double omega2 = 2.0 * kV0 / (kHydrogenAmu * kAmu * kA * kA);
    EXPECT_NEAR(std::stod(out.substr(mode + row.size(), 15)), -omega2, 1e-10);
    EXPECT_NEAR(std::stod(out.substr(mode + row.size() + 15, 10)), -std::sqrt(omega2) * 219474.6314, 0.002);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PrintLevels, ChainReports,
    ::testing::Values(
        ReportCase{"search", 20, 4,
                   {"Using the qTS hessian for           100.00000 K\n",
                    "Constructing initial qTS path midpoint+distortion\n"}},
        ReportCase{"rate", 12, 4,
                   {"qts_coords.txt file successfully read\n", "Eigenvalues of the qTS Hessian\n",
                    "Number    Eigenvalue      Wave Number        Projection onto tangent\n"}},
        ReportCase{"harmonic_rates", 13, 6,
                   {" Calculating the reaction rate based on harmonic transition state theory\n",
                    " reading qts_reactant.txt\n", " # reading qts_ts.txt\n",
                    "                    Reactant        TS\n", " Number of atoms            1         1\n",
                    " Degrees of freedom         0         1\n",
                    "Potential energy Barrier     ", "ZPE Correction               ",
                    "Vibrational adiabatic barrier", "Rotational contr. at start T ",
                    " log_10 of rates in second^-1\n",
                    "Vibrational Frequencies (wave numbers in cm^-1) of the reactant and the TS\n",
                    " Mode     Eigenvalue Frequency     Eigenvalue Frequency \n",
                    " Change of log(rate) by the rotational partition function"}}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
