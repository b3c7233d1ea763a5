// Harmonic transition-state-theory rates from the data files of a reactant and a transition
// state: every column against the Eyring expression formed here from products of the
// vibrational partition functions, the temperature grid, the control file and its faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "RateTableSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_util_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Rows;
using ResetRecords = rivevu_test::ResetRateRecords;

// A diatomic-like model of two atoms: five zero modes and one vibration in the reactant; the
// imaginary mode, four zero modes and one vibration at the transition state, stretched to
// 1.3 times the reactant's bond.
const std::vector<double> kRsEig = {0.0, 1e-9, 2e-9, 3e-9, 4e-9, 4.0e-4};
const std::vector<double> kTsEig = {-1.5e-5, 0.0, 1e-9, 2e-9, 3e-9, 2.5e-4};
constexpr double kErs = -1.20, kEts = -1.185, kBond = 1.4;

void WriteData(double reduced_mass) {
  pi = 3.141592653589793;
  glob.nat = 2;
  glob.nzero = 5;
  glob.mass.Release();
  glob.mass.Acquire(2, 1, 1);
  glob.mass(1) = 1.00782503223;
  glob.mass(2) = 2.01410177812;
  const std::vector<double> rs = {0.0, 0.0, 0.0, 0.0, 0.0, kBond},
                            ts = {0.0, 0.0, 0.0, 0.0, 0.0, 1.3 * kBond};
  write_qts_reactant(2, 6, kErs, rs.data(), kRsEig.data(), "");
  write_qts_reactant(2, 6, kEts, ts.data(), kTsEig.data(), "ts");
  if (reduced_mass >= 0.0) {
    // The incoming partner's reduced mass follows the energy.
    std::string text = tarnu_test::FileText("qts_reactant.txt");
    const size_t line3 = text.find('\n', text.find('\n') + 1) + 1;
    const size_t end3 = text.find('\n', line3);
    text.insert(end3, " " + std::to_string(reduced_mass));
    std::ofstream("qts_reactant.txt") << text;
  }
}

struct RateCase {
  const char* name;
  double tstart, tend;
  int32_t nsteps;
  const char* line4;
  double reduced_mass;  // amu; negative: unimolecular
};

class HarmonicRate : public tarnu_test::InScratchDirectory<>,
                     public ::testing::WithParamInterface<RateCase> {
 protected:
  HarmonicRate() : InScratchDirectory("harmonic_rate") {}
};

TEST_P(HarmonicRate, EyringExpression) {
  ResetRecords reset;
  const RateCase& c = GetParam();
  printl = -1;
  WriteData(c.reduced_mass);
  std::ofstream("class.in") << "rates\n5 4 ! zero modes\n"
                            << c.tstart << " " << c.tend << " " << c.nsteps << " ! T\n"
                            << c.line4;
  ASSERT_EQ(FailureOf([] { rv_htst_rate(); }), "(no failure)");
  double kb = 0.0, second = 0.0, amc = 0.0, planck = 0.0, kboltz = 0.0;
  rv_constants_get("KBOLTZ_AU", kb);
  rv_constants_get("SECOND_AU", second);
  rv_constants_get("AMC", amc);
  rv_constants_get("PLANCK", planck);
  rv_constants_get("KBOLTZ", kboltz);
  const auto arr = Rows("arrhenius"), poly = Rows("arrhenius_poly"), fe = Rows("free_energy_barrier");
  ASSERT_GE(arr.size(), static_cast<size_t>(c.nsteps));
  ASSERT_EQ(poly.size(), static_cast<size_t>(c.nsteps));
  ASSERT_EQ(fe.size(), static_cast<size_t>(c.nsteps));
  const double wb = std::sqrt(1.5e-5), w_rs = std::sqrt(4.0e-4), w_ts = std::sqrt(2.5e-4);
  const double ratio = 1.3 * 1.3;  // moments of inertia of the stretched and the reactant bond
  const double tc = wb / (2.0 * pi * kb);
  size_t wigner_rows = 0;
  for (int32_t j = 0; j < c.nsteps; ++j) {
    // The grid is even in 1/T from 1/T_start to 1/T_end.
    const double inv = c.nsteps > 1 ? 1.0 / c.tstart + j * (1.0 / c.tend - 1.0 / c.tstart) / (c.nsteps - 1)
                                    : 1.0 / c.tstart;
    const double t = 1.0 / inv, beta = 1.0 / (kb * t);
    EXPECT_NEAR(arr[j][0], 1000.0 / t, 1e-11 * 1000.0 / t) << j;
    EXPECT_NEAR(fe[j][0], t, 1e-10 * t) << j;
    // Eyring: k = (k_B T / h) (Q_TS / Q_RS) exp(-dE / k_B T), Q = prod 1 / (2 sinh(w / 2 k_B T)).
    double per_volume = 1.0;
    if (c.reduced_mass >= 0.0)
      per_volume = std::pow(2.0 * pi * c.reduced_mass * amc * kboltz * t / (planck * planck), 1.5) * 1e-6;
    const double q_ratio = ratio * (2.0 * std::sinh(beta * w_rs / 2.0)) / (2.0 * std::sinh(beta * w_ts / 2.0));
    const double kq = second / (2.0 * pi * beta) * q_ratio * std::exp(-beta * (kEts - kErs)) / per_volume;
    const double kcl = second / (2.0 * pi) * ratio * w_rs / w_ts * std::exp(-beta * (kEts - kErs)) / per_volume;
    const double u = beta * wb / 2.0;
    auto expect_rate = [&](double log10k, double reference, const char* what) {
      EXPECT_NEAR(std::pow(10.0, log10k) / reference, 1.0, 1e-10) << what << " row " << j;
    };
    expect_rate(arr[j][1], kcl, "classical");
    expect_rate(arr[j][2], kq, "quantised");
    expect_rate(arr[j][3], kq * (1.0 + u * u / 6.0), "simplified Wigner");
    expect_rate(poly[j][1], kq * (1.0 + u * u / 6.0), "Wigner series to u^2");
    // u / sin u = 1 + u^2/6 + 7u^4/360 + 31u^6/15120 + 127u^8/604800 + ...
    const double series8 = 1.0 + u * u / 6.0 + 7.0 * std::pow(u, 4) / 360.0 +
                           31.0 * std::pow(u, 6) / 15120.0 + 127.0 * std::pow(u, 8) / 604800.0;
    expect_rate(poly[j][4], kq * series8, "Wigner series to u^8");
    // The Eckart barrier of the vibrationally adiabatic height and the barrier curvature.
    const double vad = (kEts - kErs) + 0.5 * (w_ts - w_rs);
    double kappa = 0.0;
    kappa_eckart(beta, 4.0 * vad, std::sqrt(8.0 * 1.5e-5 / (4.0 * vad)), kappa);
    expect_rate(arr[j][4], kq * kappa, "Eckart");
    // The free-energy barrier: dE - k_B T ln(Q_TS / Q_RS), in Hartree; per unit volume of
    // the partner in the bimolecular case.
    EXPECT_NEAR(fe[j][1], (kEts - kErs) - std::log(q_ratio / per_volume) / beta, 1e-11) << j;
    if (t > tc) {
      ++wigner_rows;
      ASSERT_LT(c.nsteps + wigner_rows - 1, arr.size());
      expect_rate(arr[c.nsteps + wigner_rows - 1][1], kq * u / std::sin(u), "full Wigner");
    }
  }
  EXPECT_EQ(arr.size(), c.nsteps + wigner_rows);
  EXPECT_EQ(tarnu_test::FileText("arrhenius").find("\n #       1000/T           full wigner\n") != std::string::npos,
            wigner_rows > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, HarmonicRate,
    ::testing::Values(RateCase{"unimolecular_across_crossover", 400.0, 100.0, 4, "", -1.0},
                      RateCase{"single_temperature", 300.0, 200.0, 1, "F\n", -1.0},
                      RateCase{"lower_case_t_is_unimolecular", 150.0, 150.0, 2, "t\n", -1.0},
                      RateCase{"all_below_crossover", 120.0, 90.0, 3, "", -1.0},
                      RateCase{"bimolecular_with_reduced_mass", 500.0, 250.0, 3, "T\n", 0.75}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

class RateInputFaults : public tarnu_test::InScratchDirectory<> {
 protected:
  RateInputFaults() : InScratchDirectory("harmonic_rate_faults") {}
};

TEST_F(RateInputFaults, MissingControlFile) {
  ResetRecords reset;
  printl = 0;
  WriteData(-1.0);
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_htst_rate(); }); });
  EXPECT_EQ(message, "File class.in missing");
  EXPECT_NE(out.find(" Read Error: file class.in not found\n The file provides input for rate "
                     "calculations and should contain the lines:\n Line 1: ignored\n"),
            std::string::npos);
  EXPECT_NE(out.find(" Line 4: T ! if a bimolecular reaction should be considered\n"), std::string::npos);
}

// A side's data file written again with another mass for the second atom, so that the rates
// pass it over, and, with images > 0, its Hessian file of that many images.
void OtherMasses(bool ts, int32_t images) {
  glob.mass(2) = 2.5;
  const std::vector<double> x = {0.0, 0.0, 0.0, 0.0, 0.0, kBond}, h(36 * static_cast<size_t>(std::max(images, 1)), 0.0);
  write_qts_reactant(2, 6, ts ? kEts : kErs, x.data(), (ts ? kTsEig : kRsEig).data(), ts ? "ts" : "");
  glob.mass(2) = 2.01410177812;
  if (images == 0) return;
  std::vector<double> e(images, 0.0), xs(6 * static_cast<size_t>(images), 0.0), dist(images + 1, 0.0);
  write_qts_hessian(2, images, 6, -1.0, e.data(), xs.data(), h.data(), 0.0, dist.data(), ts ? "ts" : "rs");
}

struct FaultCase {
  const char* name;
  const char* control;
  bool ts_file;
  const char* message;
  void (*prepare)();  // a change to the data files, or none
};

class RateFaults : public RateInputFaults, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RateFaults, StopWithTheirMessage) {
  ResetRecords reset;
  const FaultCase& c = GetParam();
  printl = -1;
  WriteData(-1.0);
  if (!c.ts_file) std::remove("qts_ts.txt");
  if (c.prepare != nullptr) c.prepare();
  std::ofstream("class.in") << c.control;
  EXPECT_EQ(FailureOf([] { rv_htst_rate(); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RateFaults,
    ::testing::Values(
        FaultCase{"zero_modes_unreadable", "x\nfive four\n300 200 2\n", true,
                  "Error reading class.in: lines 2 and 3 need N_zero(RS) N_zero(TS) and T_start "
                  "T_end Number_of_steps", nullptr},
        FaultCase{"temperatures_missing", "x\n5 4\n", true,
                  "Error reading class.in: lines 2 and 3 need N_zero(RS) N_zero(TS) and T_start "
                  "T_end Number_of_steps", nullptr},
        FaultCase{"no_temperature_step", "x\n5 4\n300 200 0\n", true,
                  "Error reading class.in: temperatures must be positive and Number_of_steps at least 1", nullptr},
        FaultCase{"bimolecular_without_reduced_mass_or_fragment_files", "x\n5 4\n300 200 2\nT\n", true,
                  "Error reading qts_hessian_rs.txt", nullptr},
        FaultCase{"transition_state_missing", "x\n5 4\n300 200 2\n", false,
                  "Error: need at least first two lines of qts_ts.txt", nullptr},
        FaultCase{"reactant_missing", "x\n5 4\n300 200 2\n", true, "Error reading reactant",
                  [] { std::remove("qts_reactant.txt"); }},
        FaultCase{"reactant_of_other_masses_without_hessian_file", "x\n5 4\n300 200 2\n", true,
                  "Error reading reactant from Hessian file.", [] { OtherMasses(false, 0); }},
        FaultCase{"reactant_hessian_file_of_two_images", "x\n5 4\n300 200 2\n", true,
                  "Wrong number of images for RS.", [] { OtherMasses(false, 2); }},
        FaultCase{"transition_state_of_other_masses_without_hessian_file", "x\n5 4\n300 200 2\n", true,
                  "Error reading TS from Hessian file.", [] { OtherMasses(true, 0); }},
        FaultCase{"transition_state_hessian_file_of_two_images", "x\n5 4\n300 200 2\n", true,
                  "Wrong number of images for TS.", [] { OtherMasses(true, 2); }}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });


// Optimiser code 13 in place of an optimisation: the library evaluates nothing and leaves the
// rate files; the rate with quantised vibrations is the Eyring expression.
TEST_F(RateInputFaults, OptimiserCodeThirteenRunsNoCycle) {
  ResetRecords reset;
  WriteData(-1.0);
  std::ofstream("class.in") << "rates\n5 4\n300 300 1\n";
  glob = glob_type();  // the library sets up its own records
  rivevu_test::HostSettings s;
  s.start = {0.0, 0.0, 0.0, 0.0, 0.0, kBond};
  s.masses = {1.00782503223, 2.01410177812};
  s.printl = -1;
  s.extra = [](const rivevu_test::ParamArgs& a) { a.I(14) = 13; };
  const auto flat = [](const double*, double* g, int32_t n) {
    std::fill(g, g + n, 0.0);
    return 0.0;
  };
  ASSERT_EQ(rivevu_test::RunOptimiser(s, flat), "");
  EXPECT_TRUE(rivevu_test::Host().evaluated.empty());
  const auto arr = Rows("arrhenius");
  ASSERT_EQ(arr.size(), 2u);  // one temperature and its full-Wigner row
  double kb = 0.0, second = 0.0;
  rv_constants_get("KBOLTZ_AU", kb);
  rv_constants_get("SECOND_AU", second);
  const double beta = 1.0 / (kb * 300.0), ratio = glob.nzero == 5 ? 1.3 * 1.3 : 1.0;
  const double kq = second / (2.0 * pi * beta) * ratio * std::sinh(beta * std::sqrt(4.0e-4) / 2.0) /
                    std::sinh(beta * std::sqrt(2.5e-4) / 2.0) * std::exp(-beta * (kEts - kErs));
  EXPECT_NEAR(std::pow(10.0, arr[0][2]) / kq, 1.0, 1e-10);
}


// A reactant data file of other masses is not used: the reactant comes from its Hessian file,
// diagonalised and stored again as "qts_hessian_rs_mass.txt", and the rate is unchanged.
TEST_F(RateInputFaults, ReactantFromItsHessianFile) {
  ResetRecords reset;
  printl = -1;
  WriteData(-1.0);
  std::ofstream("class.in") << "rates\n5 4\n250 250 1\n";
  rv_htst_rate();
  const double direct = Rows("arrhenius")[0][2];
  glob.mass(2) = 2.5;
  const std::vector<double> rs = {0.0, 0.0, 0.0, 0.0, 0.0, kBond};
  write_qts_reactant(2, 6, kErs, rs.data(), kRsEig.data(), "");
  glob.mass(2) = 2.01410177812;
  // The same eigenvalues, on the diagonal of a Hessian turned by 30 degrees in its last plane.
  std::vector<double> h(36, 0.0), dist = {0.0, 0.0};
  for (int i = 0; i < 6; ++i) h[i * 6 + i] = kRsEig[i];
  const double c = std::cos(pi / 6.0), sn = std::sin(pi / 6.0), a = kRsEig[4], b = kRsEig[5];
  h[4 * 6 + 4] = c * c * a + sn * sn * b;
  h[5 * 6 + 5] = sn * sn * a + c * c * b;
  h[4 * 6 + 5] = h[5 * 6 + 4] = c * sn * (b - a);
  double e = kErs;
  write_qts_hessian(2, 1, 6, -1.0, &e, rs.data(), h.data(), 0.0, dist.data(), "rs");
  rv_htst_rate();
  EXPECT_NEAR(Rows("arrhenius")[0][2], direct, 1e-11);
  EXPECT_TRUE(std::ifstream("qts_hessian_rs_mass.txt").good());
}

}  // namespace
