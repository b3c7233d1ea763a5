// Counts, ranges and values at the edges of what a run can hold: counts whose arrays exceed the
// memory the run may use (option "-m" makes the limit the same on every machine), atom ranges
// beyond the molecule, coordinates that overflow, and results that are not numbers. Each stops
// at once with its message and exit code 1, never with an exhausted memory, an abort or a
// non-finite number reported as a result.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

struct LimitCase {
  const char* name;
  std::string input;
  std::vector<std::pair<std::string, std::string>> files;  // written beside the input
  std::string message;                                     // after "Error occurs: "
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const std::string kHelium = "mol\nHe 0 0 0\nend\nbasis\nHe 0\nS 1 1.00\n 1.0 1.0\n****\nend\n";

std::string WaterBoxMD(const std::string& md, const std::string& fep = "") {
  return "task\n md charmm\nend\nmol\n " + kData + "water64.xyz\nend\ncharmm\n topology " + kData +
         "water64.psf\n parameters " + kData + "water.prm\n rcutoff 8\n rswitch 6.5\n use_pbc\n lbox 16 16 16\n"
         "end\nmd\n" + md + "end\n" + (fep.empty() ? "" : "fepdualtop\n" + fep + "end\n");
}

std::string Pifep(const std::string& extra) {
  return "task\n pi hf\nend\n" + kHelium +
         "pifep\n num_beads 4\n num_bead_disp_per_step 2\n classical_coord_file traj.xyz\n num_pifep_samples 2\n"
         " isotope_num 3\n quantised_atoms_list 1\n" + extra + "end\n";
}

class RunLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RunLimits, StopWithTheirMessage) {
  const LimitCase& c = GetParam();
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp", std::ios::binary) << c.input;
  for (const auto& f : c.files) std::ofstream(dir + f.first, std::ios::binary) << f.second;
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2", "-m", "1"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: " + c.message)) << run.output;
  EXPECT_FALSE(run.Has("Recieve signal")) << run.output;
  EXPECT_FALSE(run.Has("Normal termination")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunLimits,
    ::testing::Values(
        // 2^30 beads of one atom: twelve position lists of 24-byte entries for 2^30 + 1 ring beads
        // and three energy lists of 8-byte entries, 312 x 2^30 + 288 bytes.
        LimitCase{"BisectionLevel30",
                  "task\n pi hf\nend\n" + kHelium + "pimc\n sampling bisection\n bisection_level 30\nend\n", {},
                  "The ring polymers of 1 atoms of 1073741824 beads each would need 312 GB 0 MB 0 KB 288 B of memory, "
                  "more than the 1 GB 0 MB 0 KB 0 B this run can use"},
        // Two copies of four 8-byte entries per thermostat: 6.4e9 bytes.
        LimitCase{"NoseHooverChainOfAHundredMillion",
                  WaterBoxMD(" type nvt\n num_steps 2\n temp 300\n temp_nhc_length 100000000\n"), {},
                  "The Nose-Hoover chain of \"temp_nhc_length\" would need 5 GB 983 MB 528 KB 0 B of memory"},
        // Three energy lists per window, each a 24-byte header and 3 steps of 8 bytes:
        // 144 x 2147483647 bytes.
        LimitCase{"LambdaWindowsIntMax",
                  WaterBoxMD(" type fep-nvt\n num_steps 2\n temp 300\n",
                             " block1 1-3\n block2 4-6\n num_lambda_windows 2147483647\n"),
                  {},
                  "The energies of the \"num_lambda_windows\" lambda windows would need 287 GB 1023 MB 1023 KB "
                  "880 B of memory"},
        // Both ends of an isotope range are checked against the molecule before it is expanded.
        LimitCase{"IsotopeRangeBeyondTheMolecule", Pifep(" isotope_indices 1-100000000\n"),
                  {{"traj.xyz", "1\nframe 1\nHe 0 0 0\n"}},
                  "Isotope index \"100000000\" is invalid. It should be [1, 1]"},
        LimitCase{"PifepTrajectoryCoordinate", Pifep(" isotope_indices 1\n"),
                  {{"traj.xyz", "1\nframe 1\nHe 0 0 1e7\n"}},
                  "Incorrect XYZ format in \"traj.xyz\": a coordinate of atom 1 of configuration 1 (1e+07 "
                  "Angstrom) is out of range; coordinates should be at most 1e+06 Angstrom in magnitude."},
        LimitCase{"PimcSeedCoordinate",
                  "task\n pi hf\nend\n" + kHelium + "pimc\n num_beads 2\n num_bead_disp_per_step 1\n"
                  " seed_geo_from_file seed.xyz\nend\n",
                  {{"seed.xyz", "1\nseed 1\nHe 1e7 0 0\n"}},
                  "Incorrect XYZ format in \"seed.xyz\": a coordinate of atom 1 of configuration 1 (1e+07 "
                  "Angstrom) is out of range"},
        // The orbital block of the block-localised excitation holds no electron: the state has
        // no kinetic energy and so no virial ratio.
        LimitCase{"BlockLocalisedStateWithoutElectrons",
                  "task\n energy hf\nend\nmol\n O 0 0 0\n H 0 0.757 0.587\n H 0 -0.757 0.587\nend\n"
                  "basis\n sto-3g\nend\nscf\n type u\n no_scf ble\nend\n"
                  "scfguess\n type tso\n frag 0 1 1-3\n orb 0 1 1-7 : 1-7\n ble 1 1-4 6 : 1-5\nend\n",
                  {},
                  "The virial quotient V/T is not a finite number: the kinetic energy is 0.00000000 Hartree, so "
                  "the wave function holds no electrons."}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
