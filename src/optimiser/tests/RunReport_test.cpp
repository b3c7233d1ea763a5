// The settings and counter report of a run: silent at print level 0, its lines above it for
// plain and microiterative runs, the Hessian-only run and the restart settings, and the totals
// of a whole run counted by the host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestHost.h"
#include "optimiser/rv_global_module_d.h"
#include "support/CaptureStdout.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the report code with known settings and counters and checks the captured standard output.
// Each row of the table fills the global settings and counters, calls the report once and compares
// the text with lines that must and must not appear. The last test instead runs the optimiser on a
// quadratic surface and checks that the closing totals agree with the number of evaluations the
// host recorded.
struct ReportCase {
  const char* name;
  int32_t printl, iopt, imicroiter, dump;
  bool restarted;
  std::vector<std::string> shown, absent;
};

class RunReport : public ::testing::TestWithParam<ReportCase> {
 protected:
  // The report reads process-wide globals, so they go back to their defaults here; otherwise one
  // case's counters and print level would carry over into the next test.
  void TearDown() override {
    rivevu::glob = rivevu::glob_type();
    rivevu::stat = rivevu::stat_type();
    rivevu::printl = 0;
  }
};

TEST_P(RunReport, ShowsItsLines) {
  const ReportCase& c = GetParam();
  rivevu::glob = rivevu::glob_type();
  rivevu::glob.iopt = c.iopt;
  rivevu::glob.imicroiter = c.imicroiter;
  rivevu::glob.dump = c.dump;
  rivevu::glob.nicore = 12;
  rivevu::glob.max_micro = 40;
  rivevu::stat = rivevu::stat_type();
  // The four counters and the two settings above all differ, so a line that printed the wrong one
  // would not match.
  rivevu::stat.ncycle = 7;
  rivevu::stat.naccepted = 5;
  rivevu::stat.nmicro = 31;
  rivevu::stat.nmicro_accepted = 29;
  rivevu::printl = c.printl;
  const std::string out = tarnu_test::CaptureStdout([&] { rivevu::rv_report(c.restarted); });
  // An empty list of shown lines demands no output at all, not merely that nothing is checked.
  if (c.shown.empty()) EXPECT_EQ(out, "");
  // The appended newline pins the end of the line: " Number of steps 7" does not match a count of
  // 70.
  for (const std::string& line : c.shown) EXPECT_THAT(out, HasSubstr(line + "\n"));
  for (const std::string& text : c.absent) EXPECT_THAT(out, Not(HasSubstr(text)));
}

// The silent row sets microiterations, dumps and a restart together, so only print level 0 can
// account for the empty output.
INSTANTIATE_TEST_SUITE_P(
    Settings, RunReport,
    ::testing::Values(
        ReportCase{"silent_at_print_level_0", 0, 11, 1, 5, true, {}, {}},
        ReportCase{"plain_counts",
                   1, 3, 0, 0, false,
                   {" This run has not been restarted.", " No restart information is written",
                    " Number of steps 7", " Number of accepted steps 5"},
                   {"microiterative", "Optimisation algorithm", "restarted from files"}},
        ReportCase{"microiterative_counts",
                   1, 3, 1, 0, false,
                   {" Variables in inner (macroiterative) region 12",
                    " Max no. of microiterative steps per macro step 40",
                    " Number of macroiterative steps 7", " Number of accepted macroiterative steps 5",
                    " Number of microiterative steps 31",
                    " Number of accepted microiterative steps 29"},
                   {"Number of steps", "Number of accepted steps"}},
        ReportCase{"hessian_only_restarted_with_dumps",
                   2, 11, 0, 5, true,
                   {" Optimisation algorithm: no optimisation, just calculate the\n"
                    "     Hessian and thermal corrections",
                    " This run has been restarted from files.",
                    " Restart information is written every 5 steps"},
                   {"not been restarted", "No restart information"}}),
    [](const auto& info) { return std::string(info.param.name); });

// E = sum_i (i + 1) (x_i - 0.1 i)^2 for two atoms.
double Bowl(const double* x, double* g, int32_t nvar) {
  double e = 0.0;
  for (int32_t i = 0; i < nvar; ++i) {
    const double d = x[i] - 0.1 * i;
    // For i = 2 and x = 0.4, d is 0.2: the term adds 3 * 0.04 = 0.12 and the gradient is 6 * 0.2 =
    // 1.2.
    e += (i + 1) * d * d;
    g[i] = 2.0 * (i + 1) * d;
  }
  return e;
}

TEST(RunReportTotals, CountTheHostsEvaluationsAtTheEnd) {
  rivevu_test::HostSettings s;
  s.start = {0.3, -0.2, 0.4, 1.5, 0.1, -0.3};
  s.printl = 1;
  std::string message;
  const std::string out =
      tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, Bowl); });
  ASSERT_EQ(message, "");
  const size_t evaluations = rivevu_test::Host().evaluated.size();
  ASSERT_GT(evaluations, 2u);
  // The first report precedes every step; the last gives one step per evaluation, all accepted.
  EXPECT_THAT(out, HasSubstr(" Number of steps 0\n Number of accepted steps 0\n"));
  // The search from the end skips the earlier report with its zero count, and the newline keeps 12
  // from matching 120.
  const std::string total = " Number of steps " + std::to_string(evaluations) + "\n";
  EXPECT_THAT(out.substr(out.rfind(" Number of steps ")), HasSubstr(total));
}

}  // namespace
