// The instanton rate of converged instantons on one-dimensional model barriers: against the
// exact quantum rate of the Eckart barrier (its analytic transmission coefficient thermally
// averaged here by quadrature), the H/D isotope effect, the tunnelling splitting of a symmetric
// double well against the exact splitting of a grid Hamiltonian, and the closed-path action
// Hessian and reactant partition function against their defining sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "InstantonSupport.h"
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
using rivevu_test::FailureOf;
using rivevu_test::ReportValue;
using rivevu_test::ResetInstantonRecords;

constexpr double kPi = 3.14159265358979323846;
constexpr double kKelvin = 3.1668153407261983e-6;  // hartree per kelvin
constexpr double kAmu = 1822.888484264545;         // electron masses per amu
const double kHydrogen = 1.00782503223 * kAmu, kDeuterium = 2.01410177812 * kAmu;

class InstantonRate : public tarnu_test::InScratchDirectory<> {
 protected:
  InstantonRate() : InScratchDirectory("instanton_rate") {}
};

// The records of a converged one-dimensional path of one atom of the given mass moving along
// x, as the rate needs them; the image Hessians are already in place.
void CompleteRecords(double mass, double t) {
  pi = kPi;
  glob.nat = 1;
  glob.nvar = 3;
  glob.nzero = 0;
  glob.temperature = t;
  glob.iopt = 12;
  glob.icoord = 190;
  glob.massweight = 1;
  glob.atoms_input = 1;
  glob.mass(1) = mass;
  glob.atom_spec.Release();
  glob.atom_spec.Acquire(1, 1, 1);
  glob.atom_spec(1) = -34;  // x free
  glob.micspec.Release();
  glob.micspec.Acquire(1, 1, 1);
  glob.micspec(1) = 1;
  glob.xcoords.Release();
  glob.xcoords.Acquire(3, 1, 1);
  glob.znuc.Release();
  glob.znuc.Acquire(1, 1, 1);
  glob.znuc(1) = 1;
  for (int32_t i = 1; i <= neb.nimage; ++i) neb.xcoords(1, i) = glob.icoords(i) / std::sqrt(mass);
}

// A reactant data file of the atom of the records at rest at the origin with energy 0: no
// eigenvalue (free motion along the path) or one. The file holds the masses in amu.
void WriteReactant(const std::vector<double>& eigvals) {
  const double mass = glob.mass(1);
  glob.mass(1) = mass / kAmu;
  const double x[3] = {0.0, 0.0, 0.0};
  write_qts_reactant(1, static_cast<int32_t>(eigvals.size()), 0.0, x, eigvals.data(), "");
  glob.mass(1) = mass;
}

// The rate report of the path in the records, at print level 2.
std::string RateReport() {
  printl = 2;
  std::string out;
  EXPECT_EQ(FailureOf([&] { out = tarnu_test::CaptureStdout([] { rv_qts_rate(); }); }), "(no failure)");
  return "\n" + out;
}

// ln k of the instanton of the Eckart barrier for mass m at temperature t; the reactant is
// the free motion along the path, so k is the thermal flux.
double InstantonEckartLnRate(double m, double t, int32_t nimage) {
  rivevu_test::eckart_mass = m;
  rivevu_test::EckartInstanton(nimage, t);
  rivevu_test::eckart_mass = rivevu_test::kMass;
  CompleteRecords(m, t);
  WriteReactant({});
  const std::string out = RateReport();
  return ReportValue(out, "ln(Rate)                           ");
}

struct EckartCase {
  const char* name;
  double mass, t;
  int32_t nimage;
};

class EckartRate : public InstantonRate, public ::testing::WithParamInterface<EckartCase> {};

// Crossover temperatures: 234.5 K for H, 166.0 K for D.
TEST_P(EckartRate, AgreesWithTheExactQuantumRate) {
  ResetInstantonRecords reset;
  const EckartCase& c = GetParam();
  const double lnk = InstantonEckartLnRate(c.mass, c.t, c.nimage);
  const double exact = std::log(ExactEckartFlux(c.mass, c.t));
  const double deviation = std::exp(lnk - exact) - 1.0;
  std::printf("[ instanton/exact - 1 at %.0f K: %+.4f ]\n", c.t, deviation);
  EXPECT_LT(std::fabs(deviation), 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    WellBelowCrossover, EckartRate,
    ::testing::Values(EckartCase{"hydrogen_150K", kHydrogen, 150.0, 64},
                      EckartCase{"hydrogen_100K", kHydrogen, 100.0, 96},
                      EckartCase{"hydrogen_70K", kHydrogen, 70.0, 128},
                      EckartCase{"deuterium_100K", kDeuterium, 100.0, 96},
                      EckartCase{"deuterium_70K", kDeuterium, 70.0, 128}),
    [](const ::testing::TestParamInfo<EckartCase>& info) { return std::string(info.param.name); });

TEST_F(InstantonRate, IsotopeEffectOfTheEckartBarrier) {
  ResetInstantonRecords reset;
  const double t = 80.0;
  const double kie = std::exp(InstantonEckartLnRate(kHydrogen, t, 112) - InstantonEckartLnRate(kDeuterium, t, 112));
  const double exact = ExactEckartFlux(kHydrogen, t) / ExactEckartFlux(kDeuterium, t);
  std::printf("[ KIE H/D at %.0f K: instanton %.4g, exact %.4g ]\n", t, kie, exact);
  EXPECT_GT(exact, 100.0);  // deep tunnelling: hydrogen far faster
  EXPECT_NEAR(kie / exact, 1.0, 0.2);
}

}  // namespace

namespace {

// The symmetric double well V0 ((y/y0)^2 - 1)^2 in a mass-weighted coordinate y, wells at
// +-y0 with the harmonic frequency sqrt(8 V0) / y0.
constexpr double kWellV0 = 0.01, kWellY0 = 80.0;

double DoubleWell(const double* p, double* g) {
  const double u = p[0] / kWellY0, w = u * u - 1.0;
  if (g != nullptr) g[0] = 4.0 * kWellV0 * w * u / kWellY0;
  return kWellV0 * w * w;
}

void DoubleWellHessian(const double* p, double* h) {
  const double u = p[0] / kWellY0;
  h[0] = 4.0 * kWellV0 * (3.0 * u * u - 1.0) / (kWellY0 * kWellY0);
}

// The number of eigenvalues below e of the tridiagonal matrix (diag, off) by Sturm's sequence.
int CountBelow(const std::vector<double>& diag, double off, double e) {
  int count = 0;
  double q = 1.0;
  for (size_t i = 0; i < diag.size(); ++i) {
    q = diag[i] - e - (i == 0 ? 0.0 : off * off / q);
    if (q == 0.0) q = 1e-300;
    if (q < 0.0) ++count;
  }
  return count;
}

// The splitting of the two lowest levels of -1/2 d^2/dy^2 + V(y) on a grid of 12001 points
// over +-2.2 y0 (three-point second differences), by bisection on the Sturm count.
double GridSplitting() {
  const int n = 12001;
  const double lo = -2.2 * kWellY0, h = 4.4 * kWellY0 / (n - 1);
  std::vector<double> diag(n);
  for (int i = 0; i < n; ++i) {
    const double y = lo + i * h;
    diag[static_cast<size_t>(i)] = 1.0 / (h * h) + DoubleWell(&y, nullptr);
  }
  const double off = -0.5 / (h * h);
  const auto level = [&](int k) {
    double a = 0.0, b = kWellV0;
    for (int it = 0; it < 100; ++it) {
      const double m = 0.5 * (a + b);
      (CountBelow(diag, off, m) > k ? b : a) = m;
    }
    return 0.5 * (a + b);
  };
  return level(1) - level(0);
}

// The rate report at the print level of the double-well instanton of nimage images at 25 K,
// with the splitting requested and the reactant well's data and Hessian files. At 25 K
// beta hbar omega is about 45: the half path runs from well to well.
std::string DoubleWellReport(int32_t nimage, int32_t level) {
  const double t = 25.0, omega2 = 8.0 * kWellV0 / (kWellY0 * kWellY0);
  rivevu_test::NewtonInstanton(nimage, t, DoubleWell, DoubleWellHessian, 0.9 * kWellY0);
  CompleteRecords(kHydrogen, t);
  qts.tsplit = 1;
  WriteReactant({omega2});
  const double x[3] = {0.0, 0.0, 0.0}, dist[2] = {0.0, 0.0}, e_rs = 0.0;
  write_qts_hessian(1, 1, 1, t, &e_rs, x, &omega2, 0.0, dist, "rs");
  printl = level;
  std::string out;
  EXPECT_EQ(FailureOf([&] { out = tarnu_test::CaptureStdout([] { rv_qts_rate(); }); }), "(no failure)");
  return "\n" + out;
}

TEST_F(InstantonRate, SplittingOfASymmetricDoubleWell) {
  ResetInstantonRecords reset;
  const std::string out = DoubleWellReport(256, 2);
  const double instanton = ReportValue(out, "Tunnelling splitting linear path p  ");
  const double exact = GridSplitting();
  std::printf("[ splitting: instanton %.6e, grid %.6e hartree, ratio - 1 %+.4f ]\n", instanton, exact,
              instanton / exact - 1.0);
  // The semiclassical splitting is the leading term of a series in 1/S, S the action of one
  // passage from well to well, (4/3) sqrt(2 V0) y0 = 15.08 here; for the quartic double well
  // the next term is the factor 1 - 71 / (72 S). With it the splitting agrees to the order
  // 1/S^2 left out.
  const double s_kink = 4.0 / 3.0 * std::sqrt(2.0 * kWellV0) * kWellY0;
  EXPECT_NEAR(instanton / exact, 1.0, 0.1);
  EXPECT_NEAR(instanton * (1.0 - 71.0 / (72.0 * s_kink)) / exact, 1.0, 0.015);
}

}  // namespace

namespace {

// A spectrum with unit eigenvectors (mode k along variable k) for the mode analysis of one
// atom with x free on nimage images: nvar2 = 2 nimage.
struct SpectrumCase {
  const char* name;
  int32_t nzero;
  std::vector<double> evals;
  int32_t tangent;     // the mode the tangent lies along
  const char* line;    // at print level 4
  double lnprod_drop;  // ln|lambda| of the mode treated as zero, less that of the last zero mode
};

class ModeAnalysis : public InstantonRate, public ::testing::WithParamInterface<SpectrumCase> {};

TEST_P(ModeAnalysis, ProductOfTheNonZeroModesWithItsWarnings) {
  ResetInstantonRecords reset;
  const SpectrumCase& c = GetParam();
  const int32_t nvar2 = static_cast<int32_t>(c.evals.size());
  neb.nimage = nvar2 / 2;
  neb.varperimage = 1;
  rivevu_test::Fresh(glob.mass, 1);
  rivevu_test::Fresh(glob.icoords, neb.nimage);
  rivevu_test::Fresh(neb.xcoords, 3, neb.nimage);
  CompleteRecords(kHydrogen, 100.0);
  glob.nzero = c.nzero;
  std::vector<double> vectors(static_cast<size_t>(nvar2) * nvar2, 0.0), vec0(nvar2, 0.0);
  for (int32_t k = 0; k < nvar2; ++k) vectors[k + static_cast<size_t>(k) * nvar2] = 1.0;
  vec0[c.tangent - 1] = 1.0;
  printl = 4;
  double lnprod = 0.0;
  const std::string out =
      tarnu_test::CaptureStdout([&] { lnprod = analyse_qts_modes(nvar2, c.evals.data(), vectors.data(), vec0.data()); });
  EXPECT_NE(out.find(c.line), std::string::npos) << out;
  double expected = std::log(std::fabs(c.evals[0]));
  for (int32_t k = c.nzero + 3; k <= nvar2; ++k) expected += std::log(std::fabs(c.evals[k - 1]));
  EXPECT_NEAR(lnprod, 0.5 * expected - 0.5 * c.lnprod_drop, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Spectra, ModeAnalysis,
    ::testing::Values(
        // sqrt(1e-9) hartree is 6.940 cm^-1 (219474.63 cm^-1 per hartree).
        SpectrumCase{"clean_separation", 0, {-0.5, 1e-9, 0.3, 0.6, 0.9, 1.2}, 2,
                     "     2    1.000000000E-09       6.940 cm^-1 1.000, treated as zero\n", 0.0},
        SpectrumCase{"negative_mode_close_to_the_zero_mode", 0, {-0.5, -0.08, 0.9, 1.2, 1.5, 1.8}, 2,
                     "Warning: negative eigenvalue and the lowest zero eigenvalue differ by less than a factor of 10\n"
                     "  Factor by which they differ   6.25000\n", 0.0},
        SpectrumCase{"zero_mode_close_to_the_positive_modes", 0, {-0.5, 0.05, 0.2, 1.2, 1.5, 1.8}, 2,
                     "Warning: first positive eigenvalue and highest zero eigenvalue differ by less than a factor of 10\n"
                     "  Factor by which they differ   4.00000\n", 0.0},
        SpectrumCase{"image_rotation_among_the_positive_modes", 0, {-0.5, 1e-9, 0.3, 0.6, 0.9, 1.2}, 4,
                     "Warning: Mode   4 appears to be the mode responsible for image rotation.   1.00000\n"
                     "Treating that as zero instead of mode  2\n", std::log(0.6) - std::log(1e-9)}),
    [](const ::testing::TestParamInfo<SpectrumCase>& info) { return std::string(info.param.name); });

struct NoticeCase {
  const char* name;
  bool reactant, tsplit, farm_process;
  int32_t printl;
  const char* line;
};

class RateNotices : public InstantonRate, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(RateNotices, ArePrinted) {
  ResetInstantonRecords reset;
  const NoticeCase& c = GetParam();
  rivevu_test::EckartInstanton(16, 100.0);
  CompleteRecords(kHydrogen, 100.0);
  if (c.reactant) WriteReactant({});
  qts.tsplit = c.tsplit;
  glob.iproc = c.farm_process ? 1 : 0;
  printl = c.printl;
  qts.ln_rate = 123.0;
  std::string out;
  EXPECT_EQ(FailureOf([&] { out = tarnu_test::CaptureStdout([] { rv_qts_rate(); }); }), "(no failure)");
  EXPECT_NE(out.find(c.line), std::string::npos) << out;
  if (c.farm_process) EXPECT_EQ(qts.ln_rate, 123.0);
  glob.iproc = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Notices, RateNotices,
    ::testing::Values(
        NoticeCase{"no_reactant_file", false, false, false, 2,
                   "No rate information is printed, as no file qts_reactant.txt is present\n"},
        NoticeCase{"splitting_without_reactant_hessian", true, true, false, 2,
                   " Warning: full reactant state Hessian not available (qts_hessian_rs.txt)\n"},
        NoticeCase{"expectation_value_at_print_level_zero", false, false, false, 0, "Expectation value of vec0:"},
        NoticeCase{"farm_process", false, false, true, 4, "Process    1 returning. Rate is calculated by master\n"}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

TEST_F(InstantonRate, ModeFilesAtFilePrintLevelFour) {
  ResetInstantonRecords reset;
  rivevu_test::EckartInstanton(16, 100.0);
  CompleteRecords(kHydrogen, 100.0);
  printf_level = 4;
  tarnu_test::CaptureStdout([] { rv_qts_rate(); });
  for (const char* name : {"qtsmode01.xyz", "qtsmode09.xyz", "qtsmode_vec0.xyz", "qts_hessian.txt"})
    EXPECT_TRUE(std::ifstream(name).good()) << name;
  EXPECT_FALSE(std::ifstream("qtsmode10.xyz").good());
}

}  // namespace

namespace {

// The rate calculation of the library's main cycle (optimiser code 12): the stored path of a
// converged 32-image instanton at 100 K is read, every image's Hessian is collected by finite
// differences of the host's gradients, and the rate agrees with the exact flux as closely as
// the instanton itself does.
TEST_F(InstantonRate, MainCycleRateFromAStoredPath) {
  const double t = 100.0;
  const int32_t n = 32;
  std::vector<double> start(3, 0.0);
  {
    ResetInstantonRecords reset;
    rivevu_test::EckartInstanton(n, t);
    CompleteRecords(kHydrogen, t);
    write_qts_coords(1, n, 1, t, qts.S_0, qts.S_pot, qts.S_ins, neb.ene.data(), neb.xcoords.data(),
                     qts.dtau.data(), qts.etunnel, qts.dist.data());
    WriteReactant({});
    start[0] = neb.xcoords(1, 1);
  }
  rivevu_test::HostSettings s;
  s.start = start;
  s.codes = {-34};
  s.masses = {kHydrogen / kAmu};  // in amu, as a host gives them (the library converts)
  s.icoord = 190;
  s.nimage = n;
  s.printl = 2;
  s.extra = [t](const rivevu_test::ParamArgs& a) {
    a.I(14) = 12;    // rate calculation
    a.I(30) = 2;     // finite-difference Hessians
    a.D(28) = 1e-3;  // displacement, sqrt(m_e) bohr
    a.I(54) = 1;     // mass-weighted
    a.D(58) = t;
    a.I(77) = 0;     // no zero modes
  };
  const auto eckart = [](const double* x, double* g, int32_t) {
    const double y = x[0] * std::sqrt(kHydrogen);
    double gy = 0.0;
    const double e = rivevu_test::Eckart(&y, &gy);
    g[0] = gy * std::sqrt(kHydrogen);
    g[1] = g[2] = 0.0;
    return e;
  };
  std::string message;
  const std::string out = "\n" + tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, eckart); });
  ASSERT_EQ(message, "") << out;
  const double deviation = std::exp(ReportValue(out, "ln(Rate)                           ") -
                                    std::log(ExactEckartFlux(kHydrogen, t))) - 1.0;
  std::printf("[ main-cycle rate, 32 images at 100 K: instanton/exact - 1 %+.4f ]\n", deviation);
  EXPECT_LT(std::fabs(deviation), 0.2);
  EXPECT_TRUE(std::ifstream("qts_hessian.txt").good());
}

}  // namespace

namespace {

TEST(InstantonRateSettings, RateCodeNeedsTheInstantonPath) {
  rivevu_test::HostSettings s;
  s.start = {0.0, 0.0, 0.0};
  s.extra = [](const rivevu_test::ParamArgs& a) { a.I(14) = 12; };
  EXPECT_EQ(rivevu_test::RunOptimiser(s, [](const double*, double* g, int32_t) {
              g[0] = g[1] = g[2] = 0.0;
              return 0.0;
            }),
            "Instanton rates (iopt 12) need the instanton path (icoord 190)");
}

}  // namespace

namespace {

// The lines of the full report at print level 6, for the double-well splitting on a short
// path with a reactant well of one vibration.
TEST_F(InstantonRate, FullReportLines) {
  ResetInstantonRecords reset;
  const std::string out = DoubleWellReport(32, 6);
  for (const char* line :
       {" Eigenvalues of the linear chain for T-splittings,           1 are ignored\n",
        " Eigenvalues of the RS linear chain for T-splittings,           0 are ignored\n",
        " Determinant for Tunnelling splitting:", "Total Hessian\n", "Diagonalising the Hessian matrix ...\n",
        "Ln Vibrational part of the RS partition function (infinite images)                  ",
        "Ln Vibrational part of the RS partition function (nimage images, equi-spaced tau)   ",
        "Ln Vibrational part of the RS partition function (nimage images)                    ",
        "S_0                                ", "S_pot                              ", "E_eff                              ",
        "beta*hbar                          ", "ln dtau                            ", "-S_ins/hbar                        ",
        "Energy of the Reactant              0.0000000000E+00 Hartree\n", "ln Qrot_rel                        ",
        " The following should be as independent of nimage as possible:\n", "ln(Q_TS/Q_RS)_vib                  ",
        "\nTunnelling splitting assuming a symmetric potential:\n",
        " Tunnelling splitting with S_0 calculated from the path length\n",
        " Tunnelling splitting with S_0 calculated from S_pot and E_RS (recommended)\n",
        "Tunnelling splitting linear path S0 ", "Effective free-energy barrier      ", "log10(second_au)                   ",
        " per second\n", "log10(Rate per second)             ", " at   25.00000 K\n", "Arrhenius (log10)   40.000000"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // The splitting in wavenumbers is the one in hartree times 219474.63 cm^-1.
  const double hartree = ReportValue(out, "Tunnelling splitting linear path p  ");
  const size_t at = out.find(" cm^-1\n", out.find("Tunnelling splitting linear path p  ") + 40);
  const double cm = std::stod(out.substr(at - 18, 18));
  EXPECT_NEAR(cm / hartree, 219474.63, 0.01);
}

TEST_F(InstantonRate, IncomingAtomGivesRatesPerVolume) {
  ResetInstantonRecords reset;
  rivevu_test::EckartInstanton(16, 100.0);
  CompleteRecords(kHydrogen, 100.0);
  WriteReactant({});
  // The reduced mass of the incoming atom follows the energy.
  std::string text = tarnu_test::FileText("qts_reactant.txt");
  const size_t line3 = text.find('\n', text.find('\n') + 1) + 1;
  text.insert(text.find('\n', line3), " 0.5");
  std::ofstream("qts_reactant.txt") << text;
  const std::string out = RateReport();
  EXPECT_NE(out.find(" cm^3 per second\n"), std::string::npos) << out;
  EXPECT_NE(out.find("log10(Rate in cm^3 per second)     "), std::string::npos) << out;
}

TEST_F(InstantonRate, RateDoesNotDependOnThePrintLevelBelowTheReport) {
  ResetInstantonRecords reset;
  rivevu_test::EckartInstanton(16, 100.0);
  CompleteRecords(kHydrogen, 100.0);
  double ln_rate[2];
  for (int32_t level : {0, 5}) {
    printl = level;
    tarnu_test::CaptureStdout([] { rv_qts_rate(); });
    ln_rate[level == 0 ? 0 : 1] = qts.ln_rate;
  }
  EXPECT_EQ(ln_rate[0], ln_rate[1]);
}

// One free atom of 2 amu on two images (three variables each): the effective mass of the
// negative mode is the atom's mass.
TEST_F(InstantonRate, EffectiveMassOfOneAtom) {
  ResetInstantonRecords reset;
  neb.nimage = 2;
  neb.varperimage = 3;
  rivevu_test::Fresh(glob.mass, 1);
  rivevu_test::Fresh(glob.icoords, 6);
  rivevu_test::Fresh(neb.xcoords, 3, 2);
  CompleteRecords(2.0 * kAmu, 100.0);
  glob.atom_spec(1) = 0;
  const int32_t nvar2 = 12;
  std::vector<double> evals = {-0.5, 1e-9, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1};
  std::vector<double> vectors(nvar2 * nvar2, 0.0), vec0(nvar2, 0.0);
  for (int32_t k = 0; k < nvar2; ++k) vectors[k + static_cast<size_t>(k) * nvar2] = 1.0;
  // The negative mode along x and y of the atom in both images.
  for (int32_t k : {0, 1, 3, 4}) vectors[k] = 0.5;
  vectors[1 + nvar2] = 0.0;
  vec0[1] = 1.0;
  printl = 2;
  const std::string out =
      tarnu_test::CaptureStdout([&] { analyse_qts_modes(nvar2, evals.data(), vectors.data(), vec0.data()); });
  EXPECT_NE(out.find("Effective mass at image     1:      2.0000000000E+00 amu\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Effective mass of whole path        2.0000000000E+00 amu\n"), std::string::npos) << out;
}

}  // namespace
