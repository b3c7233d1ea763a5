// Files of dynamics and sampling runs: every result file reports a write that did not reach
// the disk (exit code 1), and the files these runs read (seed geometries, trajectories,
// checkpoints, PI-FEP logs, velocities, the xTB parameters) are refused with a message that
// names the file and the cause.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;

namespace {

// The strings below are built from this one when the program loads. Initialization within a source
// file runs from top to bottom, so this definition must stay above kWaterBoxMd and kFep, which use
// it directly or through Charmm().
const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

// Builds a complete charmm block. The lines in extra go in before its "end" and need their own
// newlines; kFep passes an empty text to leave out the two default distances.
std::string Charmm(const std::string& psf, const std::string& extra = " rcutoff 15\n rswitch 16\n") {
  return "charmm\n topology " + kData + psf + "\n parameters " + kData + "nma.prm\n" + extra + "end\n";
}

// One uncharged atom without any force-field term: a path-integral run costs nothing.
std::string FreeParticle(const std::string& block, const std::string& extra) {
  // The block stays open until the final "end", so extra adds options to the pimc or pifep block
  // itself and must end with a newline when it is not empty.
  return "task\n pi charmm\nend\nmol\n H 0.0 0.0 0.0\nend\n" + Charmm("h1.psf") + block +
         "\n num_beads 4\n num_bead_disp_per_step 2\n temp 300\n" + extra + "end\n";
}

// Three blocks of five steps keep the run short while it still writes its log and block averages.
// The restart and seed options of the cases arrive through extra.
std::string Pimc(const std::string& extra = "") {
  return FreeParticle("pimc", " num_blocks 3\n blocks_to_equiv 1\n steps_per_block 5\n" + extra);
}

// The block names Traj.xyz as its input, so a case built on this must put that file into its files
// list, even when it is about a different file such as the checkpoint.
std::string Pifep(const std::string& extra = "") {
  return FreeParticle("pifep", " classical_coord_file Traj.xyz\n num_pifep_samples 2\n random_seed 7\n" + extra);
}

// A complete frame for the single atom of FreeParticle(). It ends with a newline, so frames can be
// joined: kOneFrame + kOneFrame is a trajectory of two.
const std::string kOneFrame = "1\nframe 1\nH 0.0 0.0 0.0\n";

// One run that must stop, in one of two ways: result names an output whose writes fail, or result
// is empty and an entry of files, or its absence, is the cause. The name becomes part of the test
// name, where GoogleTest accepts only letters, digits and underscores.
struct FileCase {
  const char* name;
  std::string input;
  // Written beside the input; "<directory>" makes a directory, "<fifo>" a named pipe and
  // "<link PATH>" a symbolic link to PATH.
  std::vector<std::pair<std::string, std::string>> files;
  std::string result;                                       // linked to /dev/full ("" : none)
  std::string message;                                      // after "Error occurs: "
};

// Prepares a directory of its own for the case, so files of one run cannot leak into another, and
// then starts the program there on job.inp. File names are appended to the directory as they are,
// so it has to end with a slash. The streams are temporaries that close at the end of their
// statement, which puts the text on disk before the program starts.
RunResult RunCase(const FileCase& c) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << c.input;
  for (const auto& f : c.files) {
    const std::string path = dir + f.first;
    // Anything but a marker is written as file content, so an empty text makes an empty file. For
    // a link the target is what remains without the 6 leading characters and the closing bracket:
    // "<link /dev/zero>" has 16 characters, and substr(6, 9) gives "/dev/zero". The pipe gets no
    // writer, so a program that opened it for reading in the usual blocking way would hang.
    if (f.second == "<directory>") mkdir(path.c_str(), 0755);
    else if (f.second == "<fifo>") mkfifo(path.c_str(), 0644);
    else if (f.second.rfind("<link ", 0) == 0) symlink(f.second.substr(6, f.second.size() - 7).c_str(), path.c_str());
    else std::ofstream(path) << f.second;
  }
  // On Linux /dev/full can be opened like a normal file, but writes to it fail as on a full disk.
  // With buffered output the failure may appear only when the buffer is flushed or the file
  // closed, so a check right after opening would not notice it. The link must exist before the
  // run, so that the program opens the device under the name of its result file.
  if (!c.result.empty()) symlink("/dev/full", (dir + c.result).c_str());
  return tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
}

// The three instantiations below share this one test body; their prefixes keep the test names
// apart.
class SamplingFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(SamplingFiles, StopWithTheirMessage) {
  const RunResult run = RunCase(GetParam());
  // The code must be exactly 1, so a run that finishes normally after a lost write fails here even
  // if it printed the message.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: " + GetParam().message)) << run.output;
}

// The run reads vel.xyz, so its cases must supply that file: a good one when the log is under
// test, a damaged one when the velocities are.
const std::string kTwoAtomsMd =
    "task\n md external\nend\nmol\n H 0.1 -0.2 0.3\n O 1.0 2.0 -1.5\nend\nmd\n num_steps 2\n vel_fn vel.xyz\nend\n";
// One whole frame in the atom order of the mol block above. The damaged variants append a second
// frame, hence "frame 2" in their messages. Cut after "O 0.0 0." a word is missing and the line
// itself is quoted; cut after "O 0.0 0.1 0." the four words are there and still read as numbers,
// so only the missing newline reveals the cut.
const std::string kVelocities = "2\nv\nH 0.1 0.0 0.0\nO 0.0 0.1 0.0\n";

// A periodic box of water for the pressure file. The cutoff of 7 stays below half the box edge of
// 16, as the minimum-image convention requires. The block is written out here because Charmm() is
// tied to nma.prm.
const std::string kWaterBoxMd = "task\n md charmm\nend\nmol\n " + kData + "water64.xyz\nend\ncharmm\n topology " +
                                kData + "water64.psf\n parameters " + kData +
                                "water.prm\n rcutoff 7\n rswitch 6.5\n use_pbc\n lbox 16 16 16\nend\n"
                                "md\n num_steps 1\n temp 300\nend\n";

// This one input serves three cases, which differ only in the output linked to /dev/full: the
// final free energies, the energies of window 0 and the log of window 1. The windows are numbered
// from 0 in the file names.
const std::string kFep = "task\n md charmm\nend\nmol\n " + kData + "nma.xyz\nend\n" + Charmm("nma.psf", "") +
                         "md\n type fep-nve\n num_steps 3\n temp 300\nend\n"
                         "fepdualtop\n singletopology\n block1 2\n block2 3\nend\n";

// A small tddft run on water in a minimal basis, used for its spectrum file job-spectrum.txt.
const std::string kTddft =
    "task\n tddft HF\nend\nmol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n"
    "basis\n sto-3g\nend\ntddft\n type tda\nend\n";

// These inputs are valid and would run to the end; the only obstacle is the linked result file.
// The link must carry the exact name the program writes to, either one derived from job.inp or one
// set in the input, such as Fep.dat through write_log. If an output is renamed, its case no longer
// meets the device and fails on the exit code.
INSTANTIATE_TEST_SUITE_P(
    FullDevice, SamplingFiles,
    ::testing::Values(
        FileCase{"md_log", kTwoAtomsMd, {{"vel.xyz", kVelocities}}, "job-md-log.txt",
                 "Cannot write MD simulation log to file \"job-md-log.txt\" completely."},
        FileCase{"md_pressure", kWaterBoxMd, {}, "job-md-pressure.txt",
                 "Cannot write MD simulation pressure to file \"job-md-pressure.txt\" completely."},
        FileCase{"tddft_spectrum", kTddft, {}, "job-spectrum.txt",
                 "Cannot write spectrum data to file \"job-spectrum.txt\" completely."},
        FileCase{"pimc_log", Pimc(), {}, "job-pimc-log.dat",
                 "Cannot write PIMC simulation log to file \"job-pimc-log.dat\" completely."},
        FileCase{"pimc_block_averages", Pimc(), {}, "blkavg-ringpolymer-coord.dat",
                 "Cannot write block-averaged bead coordinates to file \"blkavg-ringpolymer-coord.dat\" completely."},
        FileCase{"pifep_log", Pifep(" write_log Fep.dat\n"), {{"Traj.xyz", kOneFrame}}, "Fep.dat",
                 "Cannot write PI-FEP simulation log to file \"Fep.dat\" completely."},
        FileCase{"fep_free_energies", kFep, {}, "job-fepout.txt",
                 "Cannot write the free energies to file \"job-fepout.txt\" completely."},
        FileCase{"fep_window_energies", kFep, {}, "job_0-md-fepE.log",
                 "Cannot write FEP window energies to file \"job_0-md-fepE.log\" completely."},
        FileCase{"fep_window_log", kFep, {}, "job_1-md-log.txt",
                 "Cannot write FEP MD simulation log to file \"job_1-md-log.txt\" completely."}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Here result is empty and the cause lies in a file that is read. Messages are compared literally,
// so a new wording in the program needs the same change here. A frame cut in its last number, as
// in "H 0.1 0.0 0.", still has four readable words, so accepting it would silently use a wrong
// coordinate. In pifep_restart_beyond_trajectory both files are well formed and only disagree: the
// checkpoint goes on with configuration 3 while the trajectory has two frames.
INSTANTIATE_TEST_SUITE_P(
    InputFiles, SamplingFiles,
    ::testing::Values(
        FileCase{"seed_file_empty", Pimc(" seed_geo_from_file Seeds.xyz\n"), {{"Seeds.xyz", ""}}, "",
                 "The seed coordinate file \"Seeds.xyz\" holds no geometry."},
        FileCase{"seed_file_directory", Pimc(" seed_geo_from_file Seeds.xyz\n"), {{"Seeds.xyz", "<directory>"}}, "",
                 "Cannot open XYZ file \"Seeds.xyz\". It is a directory."},
        FileCase{"seed_file_bad_atom_line", Pimc(" seed_geo_from_file Seeds.xyz\n"),
                 {{"Seeds.xyz", "1\nseed\nH 0.0 0.0\n"}}, "",
                 "Incorrect XYZ format in \"Seeds.xyz\" at \"H 0.0 0.0\": 4 words are expected."},
        FileCase{"seed_file_last_frame_cut", Pimc(" seed_geo_from_file Seeds.xyz\n"),
                 {{"Seeds.xyz", "1\nseed 1\nH 0.0 0.0 0.0\n1\nseed 2\nH 0.1 0.0 0."}}, "",
                 "Incorrect XYZ format in \"Seeds.xyz\": frame 2 is incomplete; the file may have been cut off "
                 "while it was written."},
        FileCase{"pimc_restart_empty", Pimc(" restart Old.chk\n"), {{"Old.chk", ""}}, "",
                 "Incorrect line input! The checkpoint file \"Old.chk\" holds 0 lines, but 23 are expected."},
        FileCase{"pimc_restart_directory", Pimc(" restart Old.chk\n"), {{"Old.chk", "<directory>"}}, "",
                 "Cannon open file \"Old.chk\". It is a directory."},
        FileCase{"pifep_trajectory_directory", Pifep(), {{"Traj.xyz", "<directory>"}}, "",
                 "Cannot open XYZ file \"Traj.xyz\". It is a directory."},
        FileCase{"pifep_trajectory_bad_atom_line", Pifep(), {{"Traj.xyz", "1\nframe 1\nH 0.0 zero 0.0\n"}}, "",
                 "Incorrect XYZ format in \"Traj.xyz\" at \"H 0.0 zero 0.0\": 3 real numbers are expected."},
        FileCase{"pifep_trajectory_last_frame_cut", Pifep(), {{"Traj.xyz", kOneFrame + "1\nframe 2\nH 0.1 0.0 0."}},
                 "",
                 "Incorrect XYZ format in \"Traj.xyz\": frame 2 is incomplete; the file may have been cut off while "
                 "it was written."},
        FileCase{"pifep_restart_missing", Pifep(" restart Old.chk\n"), {{"Traj.xyz", kOneFrame}}, "",
                 "Cannot open checkpoint file \"Old.chk\". No such file or directory."},
        FileCase{"pifep_restart_beyond_trajectory", Pifep(" restart Old.chk\n"),
                 {{"Traj.xyz", kOneFrame + kOneFrame},
                  {"Old.chk", "7\n1\n3\n"
                              "0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n0 0 0\n0 0 0\n"
                              "0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n0 0 0\n0 0 0\n"}},
                 "",
                 "The checkpoint file \"Old.chk\" continues configuration 3, but the classical trajectory "
                 "\"Traj.xyz\" holds only 2."},
        FileCase{"analysis_log_missing",
                 "task\n pi\nend\npifep_analysis\n log_fn Fep.dat\n num_classical_coords 1\n temperature 300\nend\n", {},
                 "", "Cannot open PI-FEP log file \"Fep.dat\". No such file or directory."},
        FileCase{"analysis_log_directory",
                 "task\n pi\nend\npifep_analysis\n log_fn Fep.dat\n num_classical_coords 1\n temperature 300\nend\n",
                 {{"Fep.dat", "<directory>"}}, "", "Cannot open PI-FEP log file \"Fep.dat\". It is a directory."},
        FileCase{"analysis_error_not_a_number",
                 "task\n pi\nend\npifep_analysis\n log_fn Fep.dat\n num_classical_coords 1\n temperature 300\nend\n",
                 {{"Fep.dat", "1 0.001 +/- x 0.0005 +/- 0.00001\n"}}, "",
                 "Line 1 of the PI-FEP log \"Fep.dat\" should read \"<configuration> <dG(L)> +/- <error> <dG(H)> +/- "
                 "<error>\": \"1 0.001 +/- x 0.0005 +/- 0.00001\"."},
        FileCase{"velocities_last_frame_cut_in_a_line", kTwoAtomsMd,
                 {{"vel.xyz", kVelocities + "2\nv\nH 0.1 0.0 0.0\nO 0.0 0."}}, "",
                 "Incorrect XYZ format in \"vel.xyz\" at \"O 0.0 0.\": frame 2 is incomplete; the file may have "
                 "been cut off while it was written."},
        FileCase{"velocities_last_frame_cut_in_a_number", kTwoAtomsMd,
                 {{"vel.xyz", kVelocities + "2\nv\nH 0.1 0.0 0.0\nO 0.0 0.1 0."}}, "",
                 "Incorrect XYZ format in \"vel.xyz\": frame 2 is incomplete; the file may have been cut off while "
                 "it was written."},
        FileCase{"xtb_parameter_file_missing",
                 "task\n energy xtb\nend\nmol\n H 0 0 0\n H 0 0 0.74\nend\nxtb\n vparam Missing.txt\nend\n", {}, "",
                 "Fail to initialize the xTB environment:\nCannot read the parameter file \"Missing.txt\" of "
                 "\"vparam\". No such file or directory.\n"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Files these runs read that are no regular files: a device never ends and a pipe may never
// give its text, so each is refused as a file that cannot be opened, before it is opened.
const std::string kAnalysis =
    "task\n pi\nend\npifep_analysis\n log_fn Fep.dat\n num_classical_coords 1\n temperature 300\nend\n";
// The hydrogen molecule of xtb_parameter_file_missing, but with a parameter file that exists under
// its name and is merely of the wrong kind.
const std::string kXtbParameters =
    "task\n energy xtb\nend\nmol\n H 0 0 0\n H 0 0 0.74\nend\nxtb\n vparam Param.txt\nend\n";
// The common end of the messages below, kept apart from the "It is a directory." that directories
// get.
const std::string kNotRegular = "It is not a regular file.";

// Six inputs are tried, each once as a link to a device and once as a pipe. The link shows that
// the target decides and not the link itself. Reading /dev/full yields endless null bytes just
// like /dev/zero, so it serves as well for the trajectory. If a check before opening were lost,
// these cases would tend to hang or read without end instead of failing quickly.
INSTANTIATE_TEST_SUITE_P(
    NotRegularFiles, SamplingFiles,
    ::testing::Values(
        FileCase{"seed_file_linked_to_dev_zero", Pimc(" seed_geo_from_file Seeds.xyz\n"),
                 {{"Seeds.xyz", "<link /dev/zero>"}}, "", "Cannot open XYZ file \"Seeds.xyz\". " + kNotRegular},
        FileCase{"seed_file_fifo", Pimc(" seed_geo_from_file Seeds.xyz\n"), {{"Seeds.xyz", "<fifo>"}}, "",
                 "Cannot open XYZ file \"Seeds.xyz\". " + kNotRegular},
        FileCase{"pimc_restart_linked_to_dev_zero", Pimc(" restart Old.chk\n"), {{"Old.chk", "<link /dev/zero>"}}, "",
                 "Cannon open file \"Old.chk\". " + kNotRegular},
        FileCase{"pimc_restart_fifo", Pimc(" restart Old.chk\n"), {{"Old.chk", "<fifo>"}}, "",
                 "Cannon open file \"Old.chk\". " + kNotRegular},
        FileCase{"pifep_trajectory_linked_to_dev_full", Pifep(), {{"Traj.xyz", "<link /dev/full>"}}, "",
                 "Cannot open XYZ file \"Traj.xyz\". " + kNotRegular},
        FileCase{"pifep_trajectory_fifo", Pifep(), {{"Traj.xyz", "<fifo>"}}, "",
                 "Cannot open XYZ file \"Traj.xyz\". " + kNotRegular},
        FileCase{"pifep_restart_linked_to_dev_zero", Pifep(" restart Old.chk\n"),
                 {{"Traj.xyz", kOneFrame}, {"Old.chk", "<link /dev/zero>"}}, "",
                 "Cannot open checkpoint file \"Old.chk\". " + kNotRegular},
        FileCase{"pifep_restart_fifo", Pifep(" restart Old.chk\n"), {{"Traj.xyz", kOneFrame}, {"Old.chk", "<fifo>"}},
                 "", "Cannot open checkpoint file \"Old.chk\". " + kNotRegular},
        FileCase{"analysis_log_linked_to_dev_zero", kAnalysis, {{"Fep.dat", "<link /dev/zero>"}}, "",
                 "Cannot open PI-FEP log file \"Fep.dat\". " + kNotRegular},
        FileCase{"analysis_log_fifo", kAnalysis, {{"Fep.dat", "<fifo>"}}, "",
                 "Cannot open PI-FEP log file \"Fep.dat\". " + kNotRegular},
        FileCase{"xtb_parameter_file_linked_to_dev_zero", kXtbParameters, {{"Param.txt", "<link /dev/zero>"}}, "",
                 "Fail to initialize the xTB environment:\nCannot read the parameter file \"Param.txt\" of "
                 "\"vparam\". " + kNotRegular + "\n"},
        FileCase{"xtb_parameter_file_fifo", kXtbParameters, {{"Param.txt", "<fifo>"}}, "",
                 "Fail to initialize the xTB environment:\nCannot read the parameter file \"Param.txt\" of "
                 "\"vparam\". " + kNotRegular + "\n"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The library names an unknown solvent itself; the stop carries that reason, never an empty one.
TEST(SamplingFilesXtb, UnknownSolventStopsWithAReason) {
  // Goes through RunCase() directly instead of the shared test, because the reason is worded by
  // the library and cannot be compared literally. The empty fields mean no extra files, no linked
  // result and no expected message.
  const RunResult run = RunCase(
      {"xtb_unknown_solvent", "task\n energy xtb\nend\nmol\n H 0 0 0\n H 0 0 0.74\nend\nxtb\n gbsa nosuchsolvent\nend\n",
       {}, "", ""});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: Fail to initialize the xTB environment:\n")) << run.output;
  // With an empty reason the heading would be followed at once by another line break or by the
  // source location " (in"; this check and the next exclude both.
  EXPECT_FALSE(run.Has("Error occurs: Fail to initialize the xTB environment:\n\n")) << run.output;
  EXPECT_FALSE(run.Has("Error occurs: Fail to initialize the xTB environment:\n (in")) << run.output;
}

}  // namespace
