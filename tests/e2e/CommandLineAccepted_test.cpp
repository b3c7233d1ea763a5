// Command lines that are accepted, and what the run header shows for them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_e2e::RunTarnuArgs;

namespace {

// With no task listed, a run is enough to print the header without computing anything.
const char* const kEmptyTask = "task\nend\n";

// The last column of the node row: the OpenMP thread count.
int ThreadsInNodeRow(const RunResult& run) {
  std::smatch m;
  // Matches the row of rank 0: a name without blanks, two integers, then the captured thread count
  // at the end of the line. If there is no such row, -1 is returned, which equals no expected
  // count, so the comparison fails instead of stoi throwing.
  if (!std::regex_search(run.output, m, std::regex("\n    0 +[^ \n]+ +[0-9]+ +[0-9]+ +([0-9]+)\n")))
    return -1;
  return std::stoi(m[1]);
}

struct AcceptedCase {
  const char* name;
  std::vector<std::string> args;  // after the input-file name
  std::string header_line;        // a whole line the header must contain
  int threads;                    // expected OpenMP threads in the node row
};

class AcceptedCommandLines : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLines, ShowTheirSettingsInTheHeader) {
  const AcceptedCase& c = GetParam();
  RunResult run = RunTarnu(kEmptyTask, c.args);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The newlines on both sides force a whole-line match; "a/b//" would therefore not pass for
  // "a/b/".
  EXPECT_TRUE(run.Has("\n" + c.header_line + "\n")) << run.output;
  EXPECT_EQ(ThreadsInNodeRow(run), c.threads) << run.output;
}

// Where the thread count is the point, the header line is just the constant job name. "04" must be
// read as decimal 4, and the GPU list is only checked for being accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedCommandLines,
    ::testing::Values(
        AcceptedCase{"defaults", {}, "Scratch directory:                   ./", 1},
        AcceptedCase{"leading_zero", {"-n", "04"}, "Job name:          job", 4},
        AcceptedCase{"plus_sign", {"-n", "+4"}, "Job name:          job", 4},
        AcceptedCase{"later_pair_wins", {"-n", "2", "-n", "8"}, "Job name:          job", 8},
        // 10 * 2^30 bytes.
        AcceptedCase{"memory_exponent", {"-m", "1e1"},
                     "Maximum memory for each MPI process: 10 GB 0 MB 0 KB 0 B", 1},
        AcceptedCase{"memory_one_GB", {"-m", "1"},
                     "Maximum memory for each MPI process: 1 GB 0 MB 0 KB 0 B", 1},
        AcceptedCase{"no_memory_limit", {"-n", "2"},
                     "Maximum memory for each MPI process: Unlimited", 2},
        AcceptedCase{"scratch_slash_appended", {"-s", "a/b"},
                     "Scratch directory:                   a/b/", 1},
        AcceptedCase{"scratch_slash_kept", {"-s", "a/b/"},
                     "Scratch directory:                   a/b/", 1},
        AcceptedCase{"gpu_list", {"--gpu", "0,1,4"}, "Job name:          job", 1}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

TEST(CommandLine, JobNameCutsAtLastDotEvenInDirectoryPart) {
  std::string dir = tarnu_e2e::FreshDirectory();
  // The input and working directories are siblings, so the path has to start with "..". They are
  // created first because ofstream does not make directories.
  mkdir((dir + "run").c_str(), 0755);
  mkdir((dir + "work").c_str(), 0755);
  std::ofstream(dir + "run/h2o") << kEmptyTask;
  RunResult run = RunTarnuArgs({"../run/h2o"}, dir + "work/");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The last dot of "../run/h2o" is the second character; cutting there leaves ".".
  EXPECT_TRUE(run.Has("\nJob name:          .\n")) << run.output;
}

TEST(CommandLine, FirstArgumentIsTheInputFileWhateverItLooksLike) {
  std::string dir = tarnu_e2e::FreshDirectory();
  // The file name begins like the thread option, yet as first argument it must be taken as input,
  // while the later "-n 2" still sets the threads.
  std::ofstream(dir + "-n.inp") << kEmptyTask;
  RunResult run = RunTarnuArgs({"-n.inp", "-n", "2"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("\nJob name:          -n\n")) << run.output;
  EXPECT_EQ(ThreadsInNodeRow(run), 2) << run.output;
}

}  // namespace

namespace {

// The build lines of the banner say how this binary was made: the linked BLAS and the
// optimisation level among them.
TEST(Banner, BuildLinesNameOptionsAndLibraries) {
  RunResult run = RunTarnu(kEmptyTask);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // [^\n]* cannot cross a line end, so the flag must stand on the options line itself.
  EXPECT_TRUE(std::regex_search(run.output, std::regex("\nC\\+\\+ options:    [^\n]*-O2[^\n]*\n")))
      << run.output;
  // The pattern is ordered: the BLAS flag has to come before Eigen on the same line.
  EXPECT_TRUE(std::regex_search(run.output,
                                std::regex("\nLibraries:      [^\n]*-lopenblas[^\n]*Eigen[^\n]*\n")))
      << run.output;
  EXPECT_TRUE(run.Has("\nMPI compiler:   MPI disabled\n")) << run.output;
}

}  // namespace
