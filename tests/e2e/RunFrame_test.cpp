// Start-up, banners, command line, input structure and signals of a whole run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <fstream>
#include <regex>

#include "Harness.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_e2e::RunTarnuArgs;

namespace {

// A task block without commands is the smallest input these tests expect to end normally, so they
// use it where only the options or the frame of the output matter.
const char* const kEmptyTask = "task\nend\n";
// Stops just before the line number, so moving code within the program's sources does not break
// the comparison. The text after the number is checked separately.
const char* const kCommandLineSuffix =
    " (in src/system/RunStatus at line ";
// Starts with the comma that follows the line number. The signature is compared letter for letter,
// so a changed parameter list of ParseCommandLine must be repeated here.
const char* const kCommandLinePrototype =
    ", static std::string vexalo::RunStatus::ParseCommandLine(int, char**, int&, std::string&, "
    "std::string&, size_t&, size_t&, std::vector<int>&)";

struct CommandLineCase {
  std::vector<std::string> args;  // after the program
  std::string message;            // the text after "Command line error: "
};

class CommandLineErrors : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineErrors, PrintTheirMessageAndExitOne) {
  const CommandLineCase& c = GetParam();
  std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << kEmptyTask;
  RunResult run = RunTarnuArgs(c.args, dir);
  EXPECT_EQ(run.exit_code, 1);
  // rfind with position 0 can only match at the very start, so the result is 0 only if nothing was
  // printed before the message.
  EXPECT_EQ(run.output.rfind("Command line error: " + c.message + "\n" + kCommandLineSuffix, 0),
            0u)
      << run.output;
  EXPECT_TRUE(run.Has(kCommandLinePrototype)) << run.output;
  // No banner of any kind: the log does not exist yet.
  EXPECT_FALSE(run.Has("=====")) << run.output;
  // The report ends without a line break, unlike the termination banners of later errors, whose
  // last line is closed by one.
  EXPECT_NE(run.output.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    AllMessages, CommandLineErrors,
    ::testing::Values(
        CommandLineCase{{}, "One input file name is needed."},
        CommandLineCase{{"job.inp", "-n"}, "There should be an argument for option \"-n\"."},
        CommandLineCase{{"job.inp", "-n", "0"},
                        "Option \"-n\" should be a positive integer but not \"0\"."},
        CommandLineCase{{"job.inp", "-n", "2.5"},
                        "Option \"-n\" should be a positive integer but not \"2.5\"."},
        CommandLineCase{{"job.inp", "-n", "four"},
                        "Option \"-n\" should be a positive integer but not \"four\"."},
        CommandLineCase{{"job.inp", "-m", "0"},
                        "Option \"-m\" should be a positive real number but not \"0\"."},
        CommandLineCase{{"job.inp", "-m", "-1"},
                        "Option \"-m\" should be a positive real number but not \"-1\"."},
        CommandLineCase{{"job.inp", "-d", "x"},
                        "Option \"-d\" should be a positive real number but not \"x\"."},
        CommandLineCase{{"job.inp", "--gpu", "0,,1"},
                        "Option \"-gpu\" should be a number list like \"0,1,4\" but not "
                        "\"0,,1\"."},
        CommandLineCase{{"job.inp", "--gpu", "a"},
                        "Option \"-gpu\" should be a number list like \"0,1,4\" but not \"a\"."},
        CommandLineCase{{"job.inp", "-gpu", "0"}, "Unknown option \"-gpu\"."},
        CommandLineCase{{"job.inp", "-n", "2", "-x", "1"}, "Unknown option \"-x\"."},
        // Beyond the stated rules: a byte count past 64 bits, and an empty scratch directory
        // (which would otherwise become the file-system root).
        CommandLineCase{{"job.inp", "-m", "1e12"},
                        "Option \"-m\" should be a positive real number but not \"1e12\"."},
        CommandLineCase{{"job.inp", "-s", ""},
                        "Option \"-s\" should be a directory name but not \"\"."}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {  // the arguments
      // The joined arguments contain dashes, dots and spaces, which GoogleTest does not accept in
      // the names of parameterised tests, so they pass through CaseName together with the index.
      std::string args;
      for (const std::string& a : info.param.args) args += a + " ";
      return tarnu_test::CaseName(info.index, args.empty() ? "no arguments" : args);
    });

TEST(RunFrame, EmptyTaskBlockRunsBannerHeaderAndNormalEnd) {
  RunResult run = RunTarnu(kEmptyTask, {"-n", "3", "-m", "0.5", "-s", "scratch"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> lines = run.Lines();
  ASSERT_GT(lines.size(), 8u);
  // Six art lines, a blank line, then the version line.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(lines[i].empty()) << i;
  EXPECT_EQ(lines[6], "");
  // Pins both the version number and the build type, so a change of either needs a new text here.
  EXPECT_EQ(lines[7], "Tarnu 0.5 (Release)");
  EXPECT_TRUE(run.Has("Platform:       Linux\n"));
  EXPECT_TRUE(run.Has(" * Many-Body Energy Decomposition (MB-EDA) : "));
  EXPECT_TRUE(run.Has("Job name:          job\n"));
  // The directory was given as "scratch"; the header shows it with a slash appended.
  EXPECT_TRUE(run.Has("Scratch directory:                   scratch/\n"));
  EXPECT_TRUE(run.Has("Current working path:                " + run.directory + "\n"));
  // The option "-m" counts in GB and takes fractions: 0.5 x 1024 = 512 MB. No "-d" is given, hence
  // the unlimited disk in the next check.
  EXPECT_TRUE(run.Has("Maximum memory for each MPI process: 0 GB 512 MB 0 KB 0 B\n"));
  EXPECT_TRUE(run.Has("Maximum disk for each MPI process:   Unlimited\n"));
  // TARNU_EXECUTABLE is joined with its neighbours by the compiler, so it must be defined as a
  // string literal.
  EXPECT_TRUE(run.Has("Command line: \" " TARNU_EXECUTABLE " job.inp -n 3 -m 0.5 -s scratch \"\n"));
  EXPECT_TRUE(run.Has("MPI is disabled in this version.\n"));
  EXPECT_TRUE(run.Has("CUDA is disabled in this version.\n"));
  // The node row: rank 0, the real host name, whole GiB, cores and the 3 OpenMP threads.
  char host[256] = {};
  // Passing one byte less than the zeroed buffer holds keeps the last byte zero, so the name stays
  // terminated even if it is cut.
  gethostname(host, sizeof host - 1);
  std::regex row(std::string("\n    0 +") + host + " +[0-9]+ +[0-9]+ +3\n");
  EXPECT_TRUE(std::regex_search(run.output, row)) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("\nUser: [^\n]+\n")));
  // The zeros for days, hours and minutes also require the run to finish in under a minute, and
  // the closing "$" requires the total time to be the last thing printed.
  EXPECT_TRUE(std::regex_search(
      run.output,
      std::regex("\n===== \\(\\^ _ \\^\\) =====\nNormal termination at [^\n]+\\.\nTotal run "
                 "time: [0-9]+\\.[0-9]{3} seconds = 0 days 0 hours 0 minutes [0-9]+ seconds "
                 "[0-9]+\\.[0-9] milliseconds\\.\n$")))
      << run.output;
}

struct FatalCase {
  // Used unchanged as the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* input;       // null: no input file is written
  const char* message;     // expected after "Error occurs: "
};

class InputErrors : public ::testing::TestWithParam<FatalCase> {};

TEST_P(InputErrors, StopWithErrorBanner) {
  const FatalCase& c = GetParam();
  std::string dir = tarnu_e2e::FreshDirectory();
  if (c.input) std::ofstream(dir + "job.inp") << c.input;
  RunResult run = RunTarnuArgs({"job.inp"}, dir);
  EXPECT_EQ(run.exit_code, 1);
  // The message is searched as a substring, so a case may end its text early, for example just
  // before a line number.
  EXPECT_TRUE(run.Has(std::string("\n===== (@ o @) =====\nError occurs: ") + c.message))
      << run.output;
  EXPECT_TRUE(std::regex_search(run.output,
                                std::regex("Error termination at [^\n]+\\.\nTotal run time: "
                                           "[0-9.]+ seconds = [^\n]+\\.\n$")))
      << run.output;
}

// A lone "end" is taken as the opening of a block named "end", which then never closes; that is
// why "stray_end" expects this name in its message. In "unknown_task" the command is typed with a
// capital and reported in lower case.
INSTANTIATE_TEST_SUITE_P(
    Messages, InputErrors,
    ::testing::Values(
        FatalCase{"missing", nullptr,
                  "Cannot open input file \"job.inp\". (in src/system/InputFile at line "},
        FatalCase{"unterminated", "task\nend\nmol\nH 0 0 0\n",
                  "Incorrect syntax error in \"job.inp\": The block \"mol\" does not end with "
                  "\"end\". (in src/system/InputFile at line "},
        FatalCase{"stray_end", "task\nend\nend\n",
                  "Incorrect syntax error in \"job.inp\": The block \"end\" does not end with "
                  "\"end\"."},
        FatalCase{"no_task", "mol\nH 0 0 0\nend\n",
                  "There must be one \"task\" block. (in src/job/JobEngine at line "},
        FatalCase{"unknown_task", "task\nFrobnicate hf\nend\n",
                  "Unknown command: \"frobnicate\". (in src/job/JobEngine at line "}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return info.param.name; });

TEST(RunFrame, UnreadableInputStops) {
  std::string dir = tarnu_e2e::FreshDirectory();
  // On Linux a directory can be opened for reading and only the read fails, so a successful open
  // does not prove a usable input. The message must equal that of a missing file.
  mkdir((dir + "job.inp").c_str(), 0755);  // a directory is no input file
  RunResult run = RunTarnuArgs({"job.inp"}, dir);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: Cannot open input file \"job.inp\"."));
}

TEST(RunFrame, DiskLimitLargerThanFreeSpaceStops) {
  RunResult run = RunTarnu(kEmptyTask, {"-d", "1e9"});
  EXPECT_EQ(run.exit_code, 1);
  // 1e9 GB x 2^30 = 1073741824000000000 bytes, which still fits in 64 bits, so the comparison with
  // the free space is what stops the run. Without "-s" the scratch directory is "./".
  EXPECT_TRUE(std::regex_search(
      run.output,
      std::regex("Error occurs: The disk space \\([0-9]+ Bytes\\) for \"\\./\" is less than the "
                 "required disk size \\(1073741824000000000 Bytes\\)\\. \\(in src/system/RunStatus "
                 "at line [0-9]+, static void vexalo::RunStatus::CheckIfScratchDiskSizeEnough\\(\\)\\)")))
      << run.output;
  // The header came first.
  EXPECT_TRUE(run.Has("Maximum disk for each MPI process:   1000000000 GB 0 MB 0 KB 0 B\n"));
}

// A cache limit above the machine's memory is lowered to it with a warning; the run goes on.
TEST(RunFrame, MemoryLimitAbovePhysicalMemoryIsCapped) {
  // The page count is widened before the multiplication, so the product is formed in unsigned
  // 64-bit arithmetic.
  const unsigned long long physical =
      static_cast<unsigned long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  RunResult run = RunTarnu(kEmptyTask, {"-m", "100000"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The header repeats the limit as it was requested; the lowered value appears only in the
  // warning.
  EXPECT_TRUE(run.Has("Maximum memory for each MPI process: 100000 GB 0 MB 0 KB 0 B\n"));
  // Each shift drops the smaller units and the mask 1023 keeps the remainder below the next larger
  // one: 16 GiB + 5 MiB + 3 KiB gives "16 GB 5 MB 3 KB 0 B".
  const std::string human = std::to_string(physical >> 30) + " GB " +
                            std::to_string((physical >> 20) & 1023) + " MB " +
                            std::to_string((physical >> 10) & 1023) + " KB " +
                            std::to_string(physical & 1023) + " B";
  EXPECT_TRUE(run.Has(" ! ! ! WARNING: The memory of option \"-m\" (100000 GB 0 MB 0 KB 0 B) is larger "
                      "than the physical memory of this machine (" + human +
                      "). It is lowered to the physical memory.\n"))
      << run.output;
  // A limit below the physical memory stays as given, without a warning.
  RunResult small = RunTarnu(kEmptyTask, {"-m", "0.5"});
  EXPECT_EQ(small.exit_code, 0);
  EXPECT_FALSE(small.Has("WARNING")) << small.output;
}

// The run waits on a FIFO as its input file; the signal arrives while it reads.
void ExpectSignalBanner(int signal, const char* text) {
  std::string dir = tarnu_e2e::FreshDirectory();
  std::string fifo = dir + "job.inp";
  // Opening a FIFO for reading blocks until someone opens it for writing. The test never does, so
  // the program stays there until the signal comes.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Both streams go into one pipe, so the banner is seen whichever of them carries it.
    dup2(pipe_fd[1], STDOUT_FILENO);
    dup2(pipe_fd[1], STDERR_FILENO);
    close(pipe_fd[0]);
    // _exit leaves without running the exit handlers and stream flushes copied from the test
    // process. Code 127 differs from the expected 1, so a failed start cannot pass for a handled
    // signal.
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(TARNU_EXECUTABLE, TARNU_EXECUTABLE, "job.inp", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its own write end; otherwise read would never report the end of the
  // output and the loop after the signal would hang.
  close(pipe_fd[1]);
  // Wait until the header is out (the program then opens the FIFO and blocks).
  std::string output;
  char buffer[4096];
  // The search runs over everything collected so far, so a marker split between two reads is still
  // found.
  while (output.find("CUDA is disabled") == std::string::npos) {
    ssize_t n = read(pipe_fd[0], buffer, sizeof buffer);
    // Zero means the program ended before its header was complete; stopping here avoids an endless
    // loop.
    ASSERT_GT(n, 0);
    output.append(buffer, n);
  }
  // Bridges the gap between the last header line and the blocking open.
  usleep(100000);
  kill(pid, signal);
  ssize_t n;
  while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(pipe_fd[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, because a child blocked on a full pipe would never
  // exit.
  waitpid(pid, &status, 0);
  // False if the signal itself ended the process, so this shows that the program caught it and
  // left through a regular exit.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // For SIGINT this begins "Error occurs: Recieve signal 2: SIGINT: Interrupt." The wording is
  // matched exactly as the program prints it.
  std::string expected = "Error occurs: Recieve signal " + std::to_string(signal) + ": " + text +
                         ". (in src/system/RunStatus at line ";
  EXPECT_NE(output.find(expected), std::string::npos) << output;
  EXPECT_NE(output.find(", void vexalo::BlockTermSignal(int))\nError termination at "),
            std::string::npos)
      << output;
}

TEST(RunFrame, SigintPrintsErrorBanner) {
  // The text carries no final full stop, since ExpectSignalBanner appends it.
  ExpectSignalBanner(SIGINT, "SIGINT: Interrupt. Probably a Ctrl+C terminated this process");
}

TEST(RunFrame, SigtermPrintsErrorBanner) {
  ExpectSignalBanner(SIGTERM,
                     "SIGTERM: Software termination from kill. Probably somebody, the task manage "
                     "system, or operating system killed this process");
}

// With several threads busy in a long SCF, an interrupt and a kill sent at once land on
// different threads; the first report must finish: the whole banner and exit code 1, in every
// try (the second signal used to end the process at once in most tries).
TEST(RunFrame, TwoSignalsAtOnceDuringAThreadedSCFKeepTheBannerWhole) {
  const std::string input = std::string("task\n energy hf\nend\nmol\n ") + TARNU_E2E_DATA_DIR +
                            "/adenine-thymine.xyz\nend\nbasis\n 3-21g\nend\n";
  // Which thread receives which signal varies from run to run, so one try would prove little.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string dir = tarnu_e2e::FreshDirectory();
    std::ofstream(dir + "job.inp") << input;
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(pipe_fd[1], STDOUT_FILENO);
      dup2(pipe_fd[1], STDERR_FILENO);
      close(pipe_fd[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execl(TARNU_EXECUTABLE, TARNU_EXECUTABLE, "job.inp", "-n", "4", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fd[1]);
    std::string output;
    char buffer[4096];
    // The iterations have begun: the Fock build keeps all four threads busy.
    while (output.find("#it") == std::string::npos) {
      ssize_t n = read(pipe_fd[0], buffer, sizeof buffer);
      // A run that ends early leaves the loop here, and the exit code and banner checks below
      // report it.
      if (n <= 0) break;
      output.append(buffer, n);
    }
    usleep(200000);
    // Nothing separates the two calls, so the second signal can arrive while the first is being
    // reported. The child has not been waited for yet, so its pid stays valid even if it has
    // already ended.
    kill(pid, SIGINT);
    kill(pid, SIGTERM);
    ssize_t n;
    while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
    close(pipe_fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    // Cuts off the ordinary SCF output, so the pattern and the failure text deal only with the
    // report.
    const size_t banner = output.find("===== (@ o @) =====\nError occurs: Recieve signal ");
    ASSERT_NE(banner, std::string::npos) << "attempt " << attempt << ":\n" << output;
    // Either signal may be the one reported. The message must fill one unbroken line, followed
    // directly by the two termination lines and the end of the output.
    EXPECT_TRUE(std::regex_search(
        output.substr(banner),
        std::regex("Error occurs: Recieve signal (2|15): SIG(INT|TERM): [^\n]*\n"
                   "Error termination at [^\n]+\\.\nTotal run time: [0-9.]+ seconds = [^\n]+\\.\n$")))
        << "attempt " << attempt << ":\n" << output.substr(banner);
  }
}

TEST(RunFrame, JobNameKeepsDirectoryAndCutsAtLastDot) {
  std::string dir = tarnu_e2e::FreshDirectory();
  // The only dot of the path is in the directory name. The cut is made on the whole path, so
  // "sub.d/water" becomes "sub".
  mkdir((dir + "sub.d").c_str(), 0755);
  std::ofstream(dir + "sub.d/water") << kEmptyTask;
  RunResult run = RunTarnuArgs({"sub.d/water"}, dir);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Job name:          sub\n"));
}

}  // namespace
