// Result files: written completely or the run stops with a message and exit code 1 (a full
// device, a full or read-only directory); the .mwfn file of two runs of one job in one
// directory; no .mwfn from the per-atom SCFs of the atomic-density guess; no result file from a
// step whose energy is not a finite number.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnuArgs;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

const std::string kWaterHF =
    "task\n energy hf\nend\nmol\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\n"
    "end\nbasis\n cc-pvdz\nend\n";

std::string NMAGrad() {
  return "task\n grad charmm\nend\nmol\n " + kData + "nma.xyz\nend\ncharmm\n topology " + kData +
         "nma.psf\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\nend\n";
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

bool AnyTemporary(const std::string& dir) {
  for (const std::string& n : FilesIn(dir))
    if (n.find(".tmp") != std::string::npos) return true;
  return false;
}

// A small file system of `kilobytes` mounted on `dir` (root only; false when it cannot be made),
// unmounted when the test ends however it ends.
bool MountTiny(const std::string& dir, int kilobytes) {
  const std::string options = "size=" + std::to_string(kilobytes) + "k";
  return geteuid() == 0 && mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

struct Unmount {
  std::string dir;
  ~Unmount() { umount(dir.c_str()); }
};

}  // namespace

// The gradient file on a device that takes no bytes: the exported message must not appear.
TEST(ResultFiles, GradientFileOnAFullDeviceStops) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << NMAGrad();
  ASSERT_EQ(symlink("/dev/full", (dir + "job-grad.xyz").c_str()), 0);
  RunResult run = RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: Cannot write file \"job-grad.xyz\" completely to export "
                      "properties.")) << run.output;
  EXPECT_FALSE(run.Has("Final total gradients have been exported")) << run.output;
}

TEST(ResultFiles, WavefunctionInAFullDirectoryStops) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  if (!MountTiny(dir, 16)) GTEST_SKIP() << "cannot mount a small file system here";
  Unmount unmount{dir};
  std::ofstream(dir + "job.inp") << kWaterHF;
  RunResult run = RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: Cannot write mwfn file \"job.mwfn\".")) << run.output;
  EXPECT_FALSE(run.Has("Final total energy")) << run.output;
  EXPECT_FALSE(AnyTemporary(dir));
}

TEST(ResultFiles, GradientInAFullDirectoryStops) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  if (!MountTiny(dir, 4)) GTEST_SKIP() << "cannot mount a small file system here";
  Unmount unmount{dir};
  // Fill the file system but for a few bytes: the input fits, the gradient file does not.
  std::ofstream(dir + "job.inp") << NMAGrad();
  {
    std::ofstream fill(dir + "fill");
    fill << std::string(4096, 'x');
  }
  RunResult run = RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: Cannot write file \"job-grad.xyz\" completely")) << run.output;
  EXPECT_FALSE(run.Has("Final total gradients have been exported")) << run.output;
}

TEST(ResultFiles, ReadOnlyDirectoryStops) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  if (!MountTiny(dir, 64)) GTEST_SKIP() << "cannot mount a small file system here";
  Unmount unmount{dir};
  std::ofstream(dir + "job.inp") << kWaterHF;
  ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  RunResult run = RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: Cannot write mwfn file \"job.mwfn\".")) << run.output;
}

// Two runs of one job in one directory at once: each writes its .mwfn after every iteration;
// both must end normally and leave one complete file and no temporary.
TEST(ResultFiles, TwoRunsOfOneJobShareNoTemporary) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << kWaterHF;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto first = std::async(std::launch::async, [&] { return RunTarnuArgs({"job.inp", "-n", "2"}, dir); });
    auto second = std::async(std::launch::async, [&] { return RunTarnuArgs({"job.inp", "-n", "2"}, dir); });
    RunResult a = first.get(), b = second.get();
    EXPECT_EQ(a.exit_code, 0) << a.output;
    EXPECT_EQ(b.exit_code, 0) << b.output;
    EXPECT_FALSE(AnyTemporary(dir));
    RunResult any = a;
    const std::string text = any.ReadFile("job.mwfn");
    // One whole file: one header, the orbitals of one run.
    EXPECT_EQ(text.find("Wfntype="), text.rfind("Wfntype=")) << text.substr(0, 200);
    EXPECT_NE(text.find("Index="), std::string::npos);
  }
}

// The per-atom SCFs of the guess never write the job's file: with no iteration of the job's
// own SCF (and so its non-convergence stop) no .mwfn exists.
TEST(ResultFiles, AtomicDensityGuessWritesNoWavefunction) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << kWaterHF + "scf\n max_it 0\nend\nscfguess\n type atmden\nend\n";
  RunResult run = RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: SCF calculation does not converge.")) << run.output;
  EXPECT_FALSE(run.FileExists("job.mwfn"));
  EXPECT_FALSE(AnyTemporary(dir));
}

namespace {

// The three waters of the examples with the oxygens of waters 2 and 3 on one spot (atoms 4
// and 7): the force field gives them no finite energy, and every displaced geometry of a
// finite-difference step that moves atom 1 first keeps them there. Water 1 is the QM region of
// the QM/MM words.
std::string CoincidentWater3(const std::string& task, const std::string& extra) {
  // The atom lines of the XYZ file (after its count and comment lines) serve as "mol" lines.
  std::vector<std::string> atoms = tarnu_e2e::TextLines(tarnu_e2e::ExampleText("water3.xyz"));
  atoms[2 + 6] = atoms[2 + 3];
  std::string mol;
  for (size_t k = 2; k < atoms.size(); ++k) mol += atoms[k] + "\n";
  return "task\n " + task + "\nend\nmol\n" + mol + "end\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " +
         std::string(TARNU_EXAMPLES_DIR) + "/water3.psf\n parameters water_tip3p.prm\n rcutoff 15\n rswitch 16\n"
         "end\nbasis\n sto-3g\nend\n" + extra;
}

struct NonFiniteCase {
  const char* name;
  std::string input;
  std::string message;              // after "Error occurs: "
  std::vector<std::string> files;   // result files of the step, there before the run
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

class NonFiniteStep : public ::testing::TestWithParam<NonFiniteCase> {};

const char* const kNotFinite = "The final total energy is not a finite number (";

}  // namespace

// A step whose energy is not a finite number stops before it writes a result file: the files
// of an earlier run stay as they were, byte for byte, and are not appended to. A
// finite-difference step writes the gradient file of each displaced geometry it computes;
// here the first one fails already.
TEST_P(NonFiniteStep, LeavesEarlierResultFilesAsTheyWere) {
  const NonFiniteCase& c = GetParam();
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << c.input;
  for (const std::string& f : c.files) std::ofstream(dir + f) << "1\nan earlier result of " << f << "\nO 1 2 3\n";
  RunResult run = RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: " + c.message)) << run.output;
  for (const std::string& f : c.files)
    EXPECT_EQ(run.ReadFile(f), "1\nan earlier result of " + f + "\nO 1 2 3\n") << f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NonFiniteStep,
    ::testing::Values(
        NonFiniteCase{"GradCharmm", CoincidentWater3("grad charmm", ""), kNotFinite, {"job-grad.xyz"}},
        NonFiniteCase{"GradXtbCharmm", CoincidentWater3("grad xtb/charmm", ""), kNotFinite, {"job-grad.xyz"}},
        NonFiniteCase{"GradHfCharmm", CoincidentWater3("grad hf/charmm", ""), kNotFinite, {"job-grad.xyz"}},
        NonFiniteCase{"NumfreqCharmm", CoincidentWater3("numfreq charmm", ""), kNotFinite, {"job-grad.xyz"}},
        NonFiniteCase{"NumfreqXtbCharmm", CoincidentWater3("numfreq xtb/charmm", ""), kNotFinite,
                      {"job-grad.xyz"}},
        NonFiniteCase{"MdCharmm", CoincidentWater3("md charmm", "md\n num_steps 2\nend\n"),
                      "The energy of MD step 0 is not a finite number (",
                      {"job-md-traj.xyz", "job-md-vel.xyz", "job-md-grad.xyz", "job-md-log.txt"}},
        NonFiniteCase{"OptCharmm", CoincidentWater3("opt charmm", ""), "RI-VEVU error: Energy evaluation failed.",
                      {"job-opt.xyz", "job-opt-traj.xyz"}},
        NonFiniteCase{"OptTsCharmm", CoincidentWater3("opt charmm", "opt\n type ts\nend\n"),
                      "The energy of a geometry optimization step is not a finite number (",
                      {"job-opt.xyz", "job-opt-traj.xyz"}},
        // A ground state whose repulsion integrals overflow (an exponent of 1e300), run on with
        // not_strict: the excitations are computed, the spectrum is not written.
        NonFiniteCase{"TddftNotStrict",
                      "task\n tddft hf\nend\nmol\nHe 0 0 0\nend\nbasis\nHe 0\nS 1 1.00\n 1.0e300 1.0\nS 1 1.00\n"
                      " 1.0 1.0\n****\nend\noutput\n not_strict\nend\ntddft\n num_states 1\nend\n",
                      "The spectrum data are not finite numbers: state 1 has the energy ",
                      {"job-spectrum.txt"}}),
    [](const ::testing::TestParamInfo<NonFiniteCase>& info) { return std::string(info.param.name); });
