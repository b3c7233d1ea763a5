// Result files: written completely or the run stops with a message and exit code 1 (a full
// device, a full or read-only directory); the .mwfn file of two runs of one job in one
// directory; no .mwfn from the per-atom SCFs of the atomic-density guess; no result file from a
// step whose energy is not a finite number.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <utility>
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

// The lines of the examples' water3.xyz with the oxygens of waters 2 and 3 on one spot (atoms
// 4 and 7): the force field gives them no finite energy, and every displaced geometry of a
// finite-difference step that moves atom 1 first keeps them there.
std::vector<std::string> CoincidentWater3Lines() {
  std::vector<std::string> lines = tarnu_e2e::TextLines(tarnu_e2e::ExampleText("water3.xyz"));
  lines[2 + 6] = lines[2 + 3];
  return lines;
}

// The step `task` on these waters, with the blocks `extra`; water 1 is the QM region of the
// QM/MM words.
std::string CoincidentWater3(const std::string& task, const std::string& extra) {
  // The atom lines of the XYZ file (after its count and comment lines) serve as "mol" lines.
  const std::vector<std::string> lines = CoincidentWater3Lines();
  const std::string mol = tarnu_e2e::JoinLines({lines.begin() + 2, lines.end()});
  return "task\n " + task + "\nend\nmol\n" + mol + "end\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " +
         std::string(TARNU_EXAMPLES_DIR) + "/water3.psf\n parameters water_tip3p.prm\n rcutoff 15\n rswitch 16\n"
         "end\nbasis\n sto-3g\nend\n" + extra;
}

struct NonFiniteCase {
  const char* name;
  std::string input;
  std::string message;              // after "Error occurs: "
  std::vector<std::string> files;   // result files of the step, there before the run
  // Record files that the step appends to, there before the run: they gain the records of the
  // steps before the step that the message names (the number after it) and nothing of that one.
  std::vector<std::string> appended = {};
  std::vector<std::pair<std::string, std::string>> inputs = {};  // files the input reads
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

class NonFiniteStep : public ::testing::TestWithParam<NonFiniteCase> {};

const char* const kNotFinite = "The final total energy is not a finite number (";

std::string EarlierText(const std::string& file) { return "1\nan earlier result of " + file + "\nO 1 2 3\n"; }

// The steps of the records of an MD file in order: the "i = <step>," of each frame comment of an
// XYZ file, or the step number that begins each row of a log.
std::vector<int> RecordedSteps(const std::string& text) {
  const bool frames = text.find("i = ") != std::string::npos;
  std::vector<int> steps;
  for (const std::string& line : tarnu_e2e::TextLines(text)) {
    const size_t at = line.find("i = ");
    if (frames && at != std::string::npos) steps.push_back(std::atoi(line.c_str() + at + 4));
    const size_t first = line.find_first_not_of(' ');
    if (!frames && first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first])))
      steps.push_back(std::atoi(line.c_str() + first));
  }
  return steps;
}

// Five lambda windows of the examples' 64 waters: the first two waters exchanged.
const char* const kWater64Fep =
    "fepdualtop\n block1 1-3\n block2 4-6\n num_lambda_windows 5\n col_coupledstartwindow 3\n neglect_steps 5\n"
    " fepout_freq 2\nend\n";

// The examples' 64 waters in their periodic box under `md` lines whose steps of 4 fs are too long
// for flexible waters: the velocities run away within a few steps, while the potential is still
// finite.
std::string Water64Dynamics(const std::string& md, const std::string& extra) {
  return "task\n md charmm\nend\nmol\n water64-300K.xyz\nend\ncharmm\n topology water64.psf\n"
         " parameters water_tip3p.prm\n rcutoff 8\n rswitch 6.5\n use_pbc\n lbox 16 16 16\n electrostatic pme\n"
         " pmek 20 20 20\nend\nmd\n" + md + " temp 300\n dt 0.004\n output_freq 1\n vel_fn water64-300K-vel.xyz\nend\n" +
         extra;
}

const std::vector<std::pair<std::string, std::string>> kWater64Files = {
    {"water64-300K.xyz", tarnu_e2e::ExampleText("water64-300K.xyz")},
    {"water64-300K-vel.xyz", tarnu_e2e::ExampleText("water64-300K-vel.xyz")},
    {"water64.psf", tarnu_e2e::ExampleText("water64.psf")}};

// One classical frame of the coincident waters, for the path-integral free energy.
std::string CoincidentWater3Frame() { return tarnu_e2e::JoinLines(CoincidentWater3Lines()); }

}  // namespace

// A step whose energy is not a finite number stops before it writes a result file: the files
// of an earlier run stay as they were, byte for byte, and are not appended to; a record file
// that earlier steps of the run appended to ends with their records. A finite-difference step
// writes the gradient file of each displaced geometry it computes; here the first one fails
// already.
TEST_P(NonFiniteStep, LeavesEarlierResultFilesAsTheyWere) {
  const NonFiniteCase& c = GetParam();
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << c.input;
  for (const auto& f : c.inputs) std::ofstream(dir + f.first, std::ios::binary) << f.second;
  for (const std::string& f : c.files) std::ofstream(dir + f) << EarlierText(f);
  for (const std::string& f : c.appended) std::ofstream(dir + f) << EarlierText(f);
  RunResult run = RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const size_t at = run.output.find("Error occurs: " + c.message);
  ASSERT_NE(at, std::string::npos) << run.output;
  for (const std::string& f : c.files) EXPECT_EQ(run.ReadFile(f), EarlierText(f)) << f;
  if (c.appended.empty()) return;
  const int failed = std::atoi(run.output.c_str() + at + std::string("Error occurs: ").size() + c.message.size());
  ASSERT_GT(failed, 0) << run.output;
  std::vector<int> before(static_cast<size_t>(failed));
  for (int k = 0; k < failed; ++k) before[static_cast<size_t>(k)] = k;
  for (const std::string& f : c.appended) {
    const std::string text = run.ReadFile(f);
    ASSERT_EQ(text.compare(0, EarlierText(f).size(), EarlierText(f)), 0) << f;
    const std::string records = text.substr(EarlierText(f).size());
    EXPECT_EQ(RecordedSteps(records), before) << f;
    EXPECT_EQ(records.find("nan"), std::string::npos) << f;
    EXPECT_EQ(records.find("inf"), std::string::npos) << f;
  }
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
                      {"job-spectrum.txt"}},
        // Velocities that run away before the potential does, in plain and in free-energy
        // dynamics. In the first lambda window the frames take the velocities before the
        // closing half step of the thermostat, and that half step makes them, and so the
        // kinetic energy, not finite.
        NonFiniteCase{"MdNvtVelocitiesRunAway", Water64Dynamics(" type nvt\n num_steps 300\n", ""),
                      "The velocities of MD step ", {},
                      {"job-md-log.txt", "job-md-traj.xyz", "job-md-vel.xyz", "job-md-grad.xyz", "job-md-pressure.txt"},
                      kWater64Files},
        NonFiniteCase{"MdFepVelocitiesRunAway", Water64Dynamics(" type fep-nvt\n num_steps 200\n", kWater64Fep),
                      "The kinetic energy of MD step ", {"job-fepout.txt"},
                      {"job_0-md-log.txt", "job_0-md-traj.xyz", "job_0-md-vel.xyz", "job_0-md-grad.xyz"},
                      kWater64Files},
        // Path integrals on the coincident waters: rings on one classical frame, and rings of no
        // width (no initial displacement) over two blocks.
        NonFiniteCase{"PifepCharmm",
                      CoincidentWater3("pi charmm",
                                       "pifep\n sampling bisection\n bisection_level 2\n classical_coord_file frame.xyz\n"
                                       " num_pifep_samples 2\n isotope_indices 2\n isotope_num 2\n write_log job-pifep.dat\n"
                                       " checkpoint_fn job-chk\n temp 300\nend\n"),
                      "The classical energy of configuration 1 is not a finite number (", {"job-pifep.dat", "job-chk"},
                      {}, {{"frame.xyz", CoincidentWater3Frame()}}},
        NonFiniteCase{"PimcCharmm",
                      CoincidentWater3("pi charmm",
                                       "pimc\n num_blocks 2\n blocks_to_equiv 0\n steps_per_block 2\n num_beads 2\n"
                                       " num_bead_disp_per_step 1\n init_disp 0\n checkpoint_fn job-chk\n temp 300\nend\n"),
                      "The potential of bead 1 of the initial ring polymers is not a finite number (",
                      {"job-chk", "job-pimc-log.dat", "job-pimc-ringpolymer-coord.xyz", "blkavg-ringpolymer-coord.dat"}},
        // Multistate DFT with the QM region in the field of the coincident MM waters: the
        // ground state has no QM/MM energy, so no state is stored and nothing is coupled.
        NonFiniteCase{"MsdftHfCharmm",
                      CoincidentWater3("msdft hf/charmm", "scf\n type u\nend\nmsdft\n single_ex 5 : 6\nend\n"),
                      "The energy of the Ground State is not a finite number (",
                      {"job-spectrum.txt"}}),
    [](const ::testing::TestParamInfo<NonFiniteCase>& info) { return std::string(info.param.name); });
