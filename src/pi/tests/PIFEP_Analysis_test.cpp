// Re-analysis of a PI-FEP log: exponential averages, skipped configurations, the summary lines
// that end the reading, the shortfall warning, and the identity IE = exp(-(G_L - G_H)/kT).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pi/PathIntegral.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

// Write stores a log and remembers its path, Run analyses that path and returns what was printed,
// and TearDown deletes the file. Write therefore comes before Run. Tests that expect a fatal stop
// fill args themselves, because Run captures the output of an analysis that returns.
class PifepAnalysis : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    // In the scratch directory of the process: test runs side by side share the test names.
    // Parameterised tests are named "<test>/<case>".
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A slash left in the name would be taken for a directory, which ofstream does not create.
    std::replace(name.begin(), name.end(), '/', '_');
    path = tarnu_test::ProcessScratchDirectory("pifep-analysis-") + name + ".log";
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the analysis opens it.
    std::ofstream(path) << text;
    return path;
  }
  // The result of remove is ignored, so a test whose path names no file still ends cleanly.
  void TearDown() override { std::remove(path.c_str()); }
  // The argument is the number of configurations the run was meant to have; the log may hold
  // fewer.
  std::string Run(int expected) {
    args.log_fn = path;
    args.temp = 300.0;
    args.num_classical_coords = expected;
    return tarnu_test::CaptureStdout([&] { PathIntegral().Run_PIFEP_Analysis(args); });
  }
  std::string path;
  PathIntegral::PIArgs args;
};

// One configuration line: index, light value and error, heavy value and error. Ten decimals hold
// the values used here in full, so reading them back gives the same doubles that are passed to
// Totals. The errors are fixed, and Totals takes none, so the expected block rests on the delta G
// values alone.
std::string Line(int i, double gl, double gh) {
  char b[200];
  std::snprintf(b, sizeof b, "%d %15.10f +/- %15.10f %15.10f +/- %15.10f \n", i, gl, 1e-5, gh, 2e-5);
  return b;
}

// The totals block as the analysis prints it, from exponential averages formed here.
std::string Totals(const std::vector<double>& gl, const std::vector<double>& gh) {
  // At 300 K, kT is about 9.5e-4 Hartree and beta, its inverse, about 1052.6 per Hartree.
  const double T = 300.0, kT = 3.16681520371153e-06 * T, beta = 315774.6618204917 / T;
  double el = 0, eh = 0, sl = 0, sh = 0, ql = 0, qh = 0;
  const double n = gl.size();
  for (size_t i = 0; i < gl.size(); ++i) {
    // The Boltzmann factors are averaged, not the delta G values, so low values weigh more than in
    // a plain mean.
    el += std::exp(-beta * gl[i]) / n;
    eh += std::exp(-beta * gh[i]) / n;
    sl += gl[i];
    sh += gh[i];
    ql += gl[i] * gl[i];
    qh += gh[i] * gh[i];
  }
  const double GL = -kT * std::log(el), GH = -kT * std::log(eh);
  // Spread relative to the sum of the values.
  const double EL = 2 * kT * std::sqrt(std::max(0.0, ql / n - (sl / n) * (sl / n))) / sl;
  // With a single value the variance is zero up to rounding; the max keeps a slightly negative
  // result from becoming NaN.
  const double EH = 2 * kT * std::sqrt(std::max(0.0, qh / n - (sh / n) * (sh / n))) / sh;
  const double IE = el / eh;
  // EL and EH already carry a factor of 2. It is taken out before the relative errors are added in
  // quadrature and put back on the result.
  const double EIE = 2 * std::sqrt(std::pow(0.5 * EL / GL, 2) + std::pow(0.5 * EH / GH, 2));
  char b[600];
  // Both delta G rows have the same label: the first is the light isotope, the second the heavy
  // one.
  std::snprintf(b, sizeof b,
                "============== Total mean obtained from %d samples ===============\n"
                "   delta G (cm -> qm) = %15.8e +/- %15.8e Hartree\n"
                "   delta G (cm -> qm) = %15.8e +/- %15.8e Hartree\n"
                "   IE = %15.8e +/- %15.8e\n"
                "==================================================================\n\n",
                static_cast<int>(gl.size()), GL, EL, GH, EH, IE, EIE);
  return b;
}

TEST_F(PifepAnalysis, SummaryLinesEndTheReadingAndShortfallIsWarned) {
  // Configuration 4 stands after the summary lines and must not be counted, which leaves 3 of the
  // 5 expected samples.
  Write(Line(1, 0.0031, 0.0024) + Line(2, 0.0029, 0.0022) + Line(3, 0.0033, 0.0027) +
        "mean dG_L = 0.0031\nmean dG_H = 0.0024\n4 1.0 +/- 0 1.0 +/- 0\n");
  const std::string out = Run(5);
  // The whole output is compared, including that no line break separates the warning from the
  // totals block.
  EXPECT_EQ(out, "temperature = 300.000000\nnum classical coordinates = 5\n"
                 "Warning: Mean delta G is expected to be obtained based on 5 samples, however only 3 valid "
                 "(positive value) samples presents." +
                     Totals({0.0031, 0.0029, 0.0033}, {0.0024, 0.0022, 0.0027}));
}

TEST_F(PifepAnalysis, InterruptedLogWithoutSummaryIsReadToTheEndWithoutWarning) {
  // Two of five configurations are present, but without a summary line the shortfall is not
  // reported. The blank line between them must do no harm.
  Write(Line(1, 0.0031, 0.0024) + "\n" + Line(2, 0.0029, 0.0022));
  const std::string out = Run(5);
  EXPECT_EQ(out.find("Warning"), std::string::npos);
  EXPECT_NE(out.find(Totals({0.0031, 0.0029}, {0.0024, 0.0022})), std::string::npos) << out;
}

TEST_F(PifepAnalysis, NonPositiveCorrectionSkipsTheWholeLine) {
  Write(Line(1, 0.0031, -0.0024) + Line(2, 0.0029, 0.0022) + Line(3, 0.0, 0.001));
  const std::string out = Run(2);
  EXPECT_NE(out.find("Skip classical coordinate # 1 due to its negative mean delta G value.\n"), std::string::npos);
  EXPECT_NE(out.find("Skip classical coordinate # 3 due to its negative mean delta G value.\n"), std::string::npos);
  EXPECT_NE(out.find(Totals({0.0029}, {0.0022})), std::string::npos) << out;
}

TEST_F(PifepAnalysis, EqualCorrectionsGiveUnitIsotopeEffect) {
  Write(Line(1, 0.002, 0.002) + Line(2, 0.004, 0.004));
  const std::string out = Run(2);
  EXPECT_NE(out.find("   IE =  1.00000000e+00 +/- "), std::string::npos) << out;
  const size_t l = out.find("   delta G");
  const size_t h = out.find("   delta G", l + 1);
  ASSERT_NE(h, std::string::npos);
  // The distance from the first label to the second is one full row with its line break, so this
  // compares the two rows character by character.
  EXPECT_EQ(out.substr(l, h - l), out.substr(h, h - l));  // G_L and G_H print alike
}

TEST_F(PifepAnalysis, IsotopeEffectIsTheBoltzmannFactorOfTheFreeEnergyDifference) {
  Write(Line(1, 0.0031, 0.0024) + Line(2, 0.0029, 0.0022) + Line(3, 0.0041, 0.0020));
  const std::string out = Run(3);
  double GL, EL, GH, EH, IE, EIE;
  const size_t at = out.find("   delta G");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(out.c_str() + at,
                        "   delta G (cm -> qm) = %le +/- %le Hartree\n   delta G (cm -> qm) = %le +/- %le Hartree\n"
                        "   IE = %le +/- %le",
                        &GL, &EL, &GH, &EH, &IE, &EIE),
            6);
  // A delta G near 3e-3 printed with eight decimals is off by at most 5e-12 Hartree. Divided by kT
  // that is about 5e-9 in the exponent, well inside the tolerance of 1e-7.
  const double kT = 3.16681520371153e-06 * 300.0;
  // The printed digits (9 significant) bound the agreement.
  EXPECT_NEAR(IE, std::exp(-(GL - GH) / kT), 1e-7 * IE);
}

// Text that does not look like a configuration is passed over with a warning, whereas a damaged
// configuration line stops the analysis, as the PifepAnalysisBadLines cases show.
TEST_F(PifepAnalysis, MalformedLinesAreSkippedWithAWarning) {
  Write(Line(1, 0.0031, 0.0024) + "restart here\n" + Line(2, 0.0029, 0.0022));
  const std::string out = Run(2);
  EXPECT_NE(out.find("is not a configuration line and is skipped."), std::string::npos) << out;
  EXPECT_NE(out.find(Totals({0.0031, 0.0029}, {0.0024, 0.0022})), std::string::npos) << out;
}

TEST_F(PifepAnalysis, MissingLogIsFatal) {
  path = "/nonexistent/dir/Run.LOG";
  args.log_fn = path;
  args.temp = 300.0;
  EXPECT_FATAL_ERROR(PathIntegral().Run_PIFEP_Analysis(args),
                     "Cannot open PI-FEP log file \"/nonexistent/dir/Run.LOG\". No such file or directory. (in "
                     "src/pi/PIFEP at line");
}

// A run restarted from the checkpoint of a finished configuration logs it again, line for line:
// the copy is left out of the means.
TEST_F(PifepAnalysis, RepeatedConfigurationLineIsSkipped) {
  // The copy of configuration 2 agrees in every character. The same index with other values is
  // fatal instead, see index_repeated_with_other_values.
  Write(Line(1, 0.0031, 0.0024) + Line(2, 0.0029, 0.0022) + Line(2, 0.0029, 0.0022) + Line(3, 0.0033, 0.0027));
  const std::string out = Run(3);
  EXPECT_NE(out.find("repeats configuration 2 and is skipped."), std::string::npos) << out;
  EXPECT_NE(out.find(Totals({0.0031, 0.0029, 0.0033}, {0.0024, 0.0022, 0.0027})), std::string::npos) << out;
}

// Configuration lines whose numbers are damaged or out of order stop the analysis, naming the
// line and the file.
struct BadLogLine {
  const char* name;
  std::string line;
  const char* message;  // after "Line 2 of the PI-FEP log "<file>" "
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PifepAnalysisBadLines : public PifepAnalysis, public ::testing::WithParamInterface<BadLogLine> {};

TEST_P(PifepAnalysisBadLines, StopTheAnalysis) {
  Write(Line(1, 0.0031, 0.0024) + GetParam().line + Line(3, 0.0033, 0.0027));
  args.log_fn = path;
  args.temp = 300.0;
  args.num_classical_coords = 3;
  EXPECT_FATAL_ERROR(PathIntegral().Run_PIFEP_Analysis(args),
                     "Line 2 of the PI-FEP log \"" + path + "\" " + GetParam().message);
}

// Unreadable fields, nan among them, get the message about the layout, while a readable negative
// error gets its own. The line in separator_missing has seven fields like a valid one, so counting
// fields would not expose it. Indices have to rise: after configuration 1, both 1 and 0 are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PifepAnalysisBadLines,
    ::testing::Values(
        BadLogLine{"light_error_not_a_number", "2 0.0029 +/- abc 0.0022 +/- 0.00002\n", "should read \""},
        BadLogLine{"heavy_error_missing", "2 0.0029 +/- 0.00001 0.0022 +/-\n", "should read \""},
        BadLogLine{"separator_missing", "2 0.0029 0.00001 0.0022 +/- 0.00002 x\n", "should read \""},
        BadLogLine{"negative_error", "2 0.0029 +/- -0.00001 0.0022 +/- 0.00002\n", "should hold errors of 0 or more"},
        BadLogLine{"correction_not_finite", "2 nan +/- 0.00001 0.0022 +/- 0.00002\n", "should read \""},
        BadLogLine{"index_repeated_with_other_values", "1 0.0029 +/- 0.00001 0.0022 +/- 0.00002\n",
                   "holds configuration 1 after configuration 1"},
        BadLogLine{"index_zero", "0 0.0029 +/- 0.00001 0.0022 +/- 0.00002\n",
                   "holds configuration 0 after configuration 1"}),
    [](const ::testing::TestParamInfo<BadLogLine>& info) { return std::string(info.param.name); });

TEST_F(PifepAnalysis, NoValidConfigurationIsFatalInsteadOfPrintingInfinities) {
  // The negative light value removes the only configuration, which would leave a mean over zero
  // samples.
  Write(Line(1, -0.001, 0.002) + "mean\n");
  args.log_fn = path;
  args.temp = 300.0;
  EXPECT_FATAL_ERROR(PathIntegral().Run_PIFEP_Analysis(args), "No configuration of \"" + path +
                                                                  "\" has positive delta G values, so no mean can be formed.");
}

// At the lowest accepted temperature the Boltzmann factor of a delta G of 0.01 Hartree,
// exp(-3.2e6), is zero in a double: no free energy, and the run says why.
TEST_F(PifepAnalysis, UnderflowingBoltzmannFactorsAreFatal) {
  Write(Line(1, 0.01, 0.02) + "mean\n");
  args.log_fn = path;
  // Beta is about 3.2e8 per Hartree here, and a double reaches zero near exp(-745). Both averages
  // are therefore 0 and their logarithms infinite.
  args.temp = 1e-3;
  EXPECT_FATAL_ERROR(PathIntegral().Run_PIFEP_Analysis(args),
                     "The PI-FEP free energies of \"" + path + "\" are not finite numbers at 0.001 K");
}

}  // namespace
}  // namespace vexalo
