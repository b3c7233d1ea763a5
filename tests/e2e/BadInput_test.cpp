// Inputs found by mutating valid ones: counts and ranges far beyond what the input holds,
// shells above the highest angular momentum, non-positive pseudopotential exponents, charges and
// multiplicities at the ends of the int range. Each stops at once with its message and exit
// code 1, never with a crash, an exhausted memory or a run that goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

struct BadInputCase {
  const char* name;
  std::string input;
  std::vector<std::pair<std::string, std::string>> files;  // written beside the input
  std::string message;                                     // after "Error occurs: "
  std::vector<std::pair<std::string, std::string>> links = {};  // name beside the input, target
};

std::string HeliumHF(const std::string& basis, const std::string& extra = "") {
  return "task\n energy hf\nend\nmol\nHe 0 0 0\nend\nbasis\n" + basis + "end\n" + extra;
}

const std::string kHeliumBasis = "He 0\nS 1 1.00\n 1.0 1.0\n****\n";

std::string NMA(const std::string& topology, const std::string& extra) {
  return "task\n energy charmm\nend\nmol\n " + kData + "nma.xyz\nend\ncharmm\n topology " +
         topology + "\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\n" + extra +
         "end\n";
}

// Water with each atom given twice (atoms 4-6 on atoms 1-3), for the step `task`.
std::string DoubledWater(const std::string& task, const std::string& extra) {
  return "task\n " + task + "\nend\nmol\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n"
         "O 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\nend\n" + extra;
}

const std::string kShortPimc =
    "nddo\n print_level printnone\nend\npimc\n num_blocks 2\n blocks_to_equiv 1\n steps_per_block 2\n"
    " num_beads 2\n num_bead_disp_per_step 1\n temp 300\nend\n";

const char* const kWaterAtomsCoincide =
    "Atoms 1 and 4 are at the same position (0.00000000, 0.00000000, 0.11730000 Angstrom); a quantum "
    "chemical molecule cannot hold two atoms on top of each other.";

using tarnu_e2e::ExampleText;
using tarnu_e2e::JoinLines;
using tarnu_e2e::TextLines;

// The CHARMM energy of the three-water example, its PSF and XYZ files written beside the input.
const std::string kWater3Input =
    "task\n energy charmm\nend\nmol\n water3.xyz\nend\ncharmm\n topology water3.psf\n"
    " parameters water_tip3p.prm\n rcutoff 15\n rswitch 16\nend\n";

// The example's PSF with the line that starts with `head` replaced by `text` (empty: deleted).
std::vector<std::pair<std::string, std::string>> Water3Psf(const std::string& head, const std::string& text) {
  std::vector<std::string> lines = TextLines(ExampleText("water3.psf"));
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].compare(0, head.size(), head) != 0) continue;
    if (text.empty()) {
      lines.erase(lines.begin() + static_cast<long>(k));
    } else {
      lines[k] = text;
    }
    break;
  }
  return {{"water3.psf", JoinLines(lines)}, {"water3.xyz", ExampleText("water3.xyz")}};
}

// The example's coordinates with atoms `a` and `b` (1-based) swapped.
std::vector<std::pair<std::string, std::string>> Water3Swapped(int a, int b) {
  std::vector<std::string> lines = TextLines(ExampleText("water3.xyz"));
  std::swap(lines[static_cast<size_t>(a) + 1], lines[static_cast<size_t>(b) + 1]);
  return {{"water3.psf", ExampleText("water3.psf")}, {"water3.xyz", JoinLines(lines)}};
}

// The N-methylacetamide of the examples with its atom `atom` (counted from 1) written as the
// element `symbol`, beside its PSF and parameter files, and the input of its CHARMM energy.
const std::string kNmaInput =
    "task\n energy charmm\nend\nmol\n nma.xyz\nend\ncharmm\n topology nma.psf\n parameters nma.prm\n"
    " rcutoff 15\n rswitch 16\nend\n";

std::vector<std::pair<std::string, std::string>> NmaWithElement(int atom, const std::string& symbol) {
  std::vector<std::string> lines = TextLines(ExampleText("nma.xyz"));
  std::string& line = lines[static_cast<size_t>(atom) + 1];
  line = symbol + line.substr(line.find_first_of(" \t"));
  return {{"nma.xyz", JoinLines(lines)}, {"nma.psf", ExampleText("nma.psf")}, {"nma.prm", ExampleText("nma.prm")}};
}

// The three waters of the examples under `task` (a QM/MM word puts the first water in the QM
// region), with `charmm` lines added to the block.
std::string Water3(const std::string& task, const std::string& charmm) {
  const std::string examples = std::string(TARNU_EXAMPLES_DIR) + "/";
  return "task\n " + task + "\nend\nmol\n " + examples + "water3.xyz\nend\nqmmm\n qm_region 1-3\nend\n" +
         "charmm\n topology " + examples + "water3.psf\n parameters water_tip3p.prm\n rswitch 16\n" +
         charmm + "end\nbasis\n sto-3g\nend\n";
}

const char* const kCutoffLimit = "It should be a positive real number of at most 1e+51.";
const char* const kQMAtomSwitchedOff =
    "Invalid zero-charged atom indices: atom 1 belongs to the QM region, and only MM atoms can be "
    "switched off.";

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, StopsWithItsMessage) {
  const BadInputCase& c = GetParam();
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp", std::ios::binary) << c.input;
  for (const auto& f : c.files) std::ofstream(dir + f.first, std::ios::binary) << f.second;
  for (const auto& l : c.links) ASSERT_EQ(symlink(l.second.c_str(), (dir + l.first).c_str()), 0) << l.first;
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: " + c.message)) << run.output;
  EXPECT_FALSE(run.Has("Recieve signal")) << run.output;
  EXPECT_FALSE(run.Has("Final total energy")) << run.output;
}

const char* const kRangeLimits = "Its numbers should be between -10000000 and 10000000.";

INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        BadInputCase{"GhostRangeToIntMax", HeliumHF(kHeliumBasis, "basinfo\n ghost 1-2147483647\nend\n"), {},
                     std::string("Invalid argument \"1-2147483647\" for \"ghost\" in block \"basinfo\". ") +
                         kRangeLimits},
        BadInputCase{"GhostRangeFromIntMin", HeliumHF(kHeliumBasis, "basinfo\n ghost -2147483648-1\nend\n"), {},
                     std::string("Invalid argument \"-2147483648-1\" for \"ghost\" in block \"basinfo\". ") +
                         kRangeLimits},
        BadInputCase{"ScfguessFragmentRange",
                     HeliumHF(kHeliumBasis, "scfguess\n frag 0 1 1-2147483647\nend\n"), {},
                     "Invalid argument \"1-2147483647\" for \"frag\" in block \"scfguess\". Its numbers "
                     "should be between -10000000 and 10000000, and a list should not hold more numbers."},
        BadInputCase{"ScfguessOrbitalListsTooLong",
                     HeliumHF(kHeliumBasis,
                              "scfguess\n orb 2 1 1-6000000 : -6000000-0 1-6000000\nend\n"),
                     {},
                     "Invalid argument \"1-6000000\" for \"orb\" in block \"scfguess\"."},
        BadInputCase{"ContractionDegreeInBasisFile", HeliumHF(" big.gbs\n"),
                     {{"big.gbs", "He 0\nS 2147483647 1.00\n 1.0 1.0\n****\n"}},
                     "Basis format at \"\" is incorrect. It should be 2147483647 lines of arguments"},
        BadInputCase{"ShellOfL7", HeliumHF("He 0\nS 1 1.00\n 1.0 1.0\n7 1 1.00\n 1.0 1.0\n****\n"), {},
                     "The angular momentum 7 at \"7 1 1.00\" for atom 1 (He) is not supported. The highest "
                     "angular momentum of a shell is 6 (I)."},
        BadInputCase{"ShellOfHugeL", HeliumHF("He 0\n2147483647 1 1.00\n 1.0 1.0\n****\n"), {},
                     "The angular momentum 2147483647 at \"2147483647 1 1.00\" for atom 1 (He) is not "
                     "supported."},
        BadInputCase{"PseudopotentialOfHugeL",
                     HeliumHF(kHeliumBasis, "pseudopotential\n big.ecp\nend\n"),
                     {{"big.ecp", "He 0\nHe-ECP 2147483647 2\nf potential\n1\n2 1.0 1.0\n****\n"}},
                     "The maximum angular momentum 2147483647 of pseudopotential \"He-ECP\" is not "
                     "supported. It should be at most 6."},
        BadInputCase{"PseudopotentialOfL7",
                     HeliumHF(kHeliumBasis, "pseudopotential\n big.ecp\nend\n"),
                     {{"big.ecp", "He 0\nHe-ECP 7 2\nf potential\n1\n2 1.0 1.0\n****\n"}},
                     "The maximum angular momentum 7 of pseudopotential \"He-ECP\" is not supported."},
        BadInputCase{"PseudopotentialNegativeExponent",
                     HeliumHF(kHeliumBasis, "pseudopotential\n neg.ecp\nend\n"),
                     {{"neg.ecp", "He 0\nHe-ECP 1 0\np potential\n1\n2 1.0 1.0\ns-p potential\n1\n2 -1.5 2.0\n****\n"}},
                     "Pseudopotential exponent should be a positive number but not \"-1.500000000000000\" at "
                     "\"2 -1.5 2.0\"."},
        BadInputCase{"PseudopotentialZeroExponent",
                     HeliumHF(kHeliumBasis, "pseudopotential\n zero.ecp\nend\n"),
                     {{"zero.ecp", "He 0\nHe-ECP 0 0\ns potential\n1\n2 0.0 1.0\n****\n"}},
                     "Pseudopotential exponent should be a positive number but not \"0.000000000000000\""},
        // Integrals overflow with this exponent; with "not_strict" the SCF runs to its end.
        BadInputCase{"NonFiniteFinalEnergy",
                     HeliumHF("He 0\nS 1 1.00\n 1.0e300 1.0\n****\n", "output\n not_strict\nend\n"), {},
                     "The final total energy is not a finite number ("},
        // The same for a gradient step: no energy line and no gradient file of NaNs.
        BadInputCase{"NonFiniteFinalEnergyOfGradient",
                     "task\n grad hf\nend\nmol\nHe 0 0 0\nend\nbasis\nHe 0\nS 1 1.00\n 1.0e300 1.0\n****\n"
                     "end\noutput\n not_strict\nend\n",
                     {},
                     "The final total energy is not a finite number ("},
        // Atoms on top of each other give the NDDO core repulsion no finite value: the model
        // refuses them when it is built, not_strict or not.
        BadInputCase{"NddoCoincidentAtoms",
                     "task\n energy pm3\nend\nmol\nO 0 0 0.1\nH 0 0 0.1\nH 0 0 0.1\nend\n"
                     "NDDO\n print_level printnone\nend\noutput\n not_strict\nend\n",
                     {},
                     "Atoms 1 and 2 are at the same position (0.00000000, 0.00000000, 0.10000000 Angstrom)"},
        // Coincident atoms are refused by every task and model that computes the molecule
        // quantum chemically, as by the single point: the bead spread of a path integral would
        // move them apart, and a run that goes on without a strict SCF would meet them later.
        BadInputCase{"CoincidentAtomsPiAm1", DoubledWater("pi am1", kShortPimc), {}, kWaterAtomsCoincide},
        BadInputCase{"CoincidentAtomsPiXtb", DoubledWater("pi xtb", kShortPimc), {}, kWaterAtomsCoincide},
        BadInputCase{"CoincidentAtomsMdAm1NotStrict",
                     DoubledWater("md am1", "md\n num_steps 2\nend\noutput\n not_strict\nend\n"), {},
                     kWaterAtomsCoincide},
        BadInputCase{"CoincidentAtomsOptAm1NotStrict", DoubledWater("opt am1", "output\n not_strict\nend\n"), {},
                     kWaterAtomsCoincide},
        // In a QM/MM model the atoms of the QM region are checked, named by their numbers in
        // the whole system (water 3 on water 1).
        BadInputCase{"CoincidentQMAtomsPiXtbCharmm",
                     "task\n pi xtb/charmm\nend\nmol\nO 1.971428 2.035863 2.254526\n"
                     "H 2.326472 2.901167 2.170376\nH 1.031094 2.121618 2.093403\nO 2.175786 1.756474 5.882041\n"
                     "H 2.597786 1.591340 6.695184\nH 2.826997 2.133376 5.246521\nO 1.971428 2.035863 2.254526\n"
                     "H 2.326472 2.901167 2.170376\nH 1.031094 2.121618 2.093403\nend\n"
                     "qmmm\n qm_region 1-3 7-9\nend\ncharmm\n topology " +
                         std::string(TARNU_EXAMPLES_DIR) + "/water3.psf\n parameters water_tip3p.prm\n"
                         " rcutoff 15\n rswitch 16\nend\n" + kShortPimc,
                     {},
                     "Atoms 1 and 7 are at the same position (1.97142800, 2.03586300, 2.25452600 Angstrom)"},
        // Bead counts whose ring arrays an int cannot index: 2^31 beads, and two atoms of
        // 2^31 - 1 beads each.
        BadInputCase{"BisectionLevel31", "task\n pi hf\nend\nmol\nHe 0 0 0\nend\nbasis\n" + kHeliumBasis +
                         "end\npimc\n sampling bisection\n bisection_level 31\nend\n",
                     {}, "The level of bisection must be at most 30, since an atom holds 2^level beads."},
        BadInputCase{"RingPolymersBeyondIntRange",
                     "task\n pi hf\nend\nmol\nHe 0 0 0\nHe 0 0 3\nend\nbasis\n" + kHeliumBasis +
                         "end\npimc\n num_beads 2147483647\nend\n",
                     {},
                     "The ring polymers are too large: 2 atoms of 2147483647 beads each."},
        // A classical trajectory without frames leaves nothing to average.
        BadInputCase{"PifepEmptyTrajectory",
                     "task\n pi hf\nend\nmol\nHe 0 0 0\nend\nbasis\n" + kHeliumBasis +
                         "end\npifep\n num_beads 4\n num_bead_disp_per_step 2\n classical_coord_file empty.xyz\n"
                         " num_pifep_samples 2\n isotope_indices 1\n isotope_num 3\n quantised_atoms_list 1\nend\n",
                     {{"empty.xyz", ""}},
                     "The PI-FEP free energies are not finite numbers: no configuration of the classical "
                     "trajectory \"empty.xyz\" entered the averages."},
        BadInputCase{"PsfAtomCount", NMA("big.psf", ""),
                     {{"big.psf", "PSF\n\n       1 !NTITLE\n REMARKS x\n\n2147483647 !NATOM\n"
                                  "       1 A 1 NMA C C -0.27 12.011 0\n"}},
                     "In the PSF file \"big.psf\", there should be 2147483647 lines of atomic information."},
        BadInputCase{"PsfTitleCount", NMA("titles.psf", ""),
                     {{"titles.psf", "PSF\n\n2147483647 !NTITLE\n REMARKS x\n"}},
                     "In the PSF file \"titles.psf\", there should be 2147483647 remarks."},
        BadInputCase{"CharmmZeroChargeAtoms", NMA(kData + "nma.psf", " zero_charge_atoms 1-2147483647\n"), {},
                     std::string("Invalid argument \"1-2147483647\" for \"zero_charge_atoms\" in block \"charmm\". ") +
                         kRangeLimits},
        BadInputCase{"CharmmZeroChargeResidues", NMA(kData + "nma.psf", " zero_charge_resid -2147483648-2\n"), {},
                     std::string("Invalid argument \"-2147483648-2\" for \"zero_charge_resid\" in block \"charmm\". ") +
                         kRangeLimits},
        // Files named in the input that are links to a device without end: read whole, they
        // would fill the memory; they are refused as files that cannot be opened.
        BadInputCase{"MoleculeFileLinkedToDevFull",
                     "task\n energy hf\nend\nmol\n full.xyz\nend\nbasis\n" + kHeliumBasis + "end\n", {},
                     "Cannot open XYZ file \"full.xyz\".", {{"full.xyz", "/dev/full"}}},
        BadInputCase{"BasisFileLinkedToDevZero", HeliumHF(" zero.gbs\n"), {},
                     "Cannot open basis set file", {{"zero.gbs", "/dev/zero"}}},
        BadInputCase{"TopologyLinkedToDevFull", NMA("full.psf", ""), {},
                     "Cannot open PSF file \"full.psf\".", {{"full.psf", "/dev/full"}}},
        BadInputCase{"ParametersLinkedToDevFull",
                     "task\n energy charmm\nend\nmol\n " + kData + "nma.xyz\nend\ncharmm\n topology " + kData +
                         "nma.psf\n parameters full.prm\n rcutoff 15\n rswitch 16\nend\n",
                     {}, "Cannot open CHARMM parameter file", {{"full.prm", "/dev/full"}}},
        BadInputCase{"GuessFileLinkedToDevFull", HeliumHF(kHeliumBasis, "scfguess\n type mwfn\n file full.mwfn\nend\n"),
                     {}, "Cannot open MWFN file \"full.mwfn\".", {{"full.mwfn", "/dev/full"}}},
        // Fragment charges and 2S+1 at the ends of the int range, named as what they are.
        BadInputCase{"EdaFragmentChargeIntMin",
                     "task\n eda hf\nend\nmol\nHe 0 0 0\nHe 0 0 3\nend\nbasis\n" + kHeliumBasis +
                         "end\neda\n frag -2147483648 1 1\n frag 0 1 2\n type gks\nend\n",
                     {},
                     "The first argument for \"frag\" should be an integer between -10000000 and 10000000 "
                     "but not \"-2147483648\"."},
        BadInputCase{"EdaFragmentSpinIntMin",
                     "task\n eda hf\nend\nmol\nHe 0 0 0\nHe 0 0 3\nend\nbasis\n" + kHeliumBasis +
                         "end\nscf\n type u\nend\neda\n frag 0 -2147483648 1\n frag 0 1 2\n type gks\nend\n",
                     {},
                     "The second argument for \"frag\" should be a non-zero integer between -10000000 and "
                     "10000000 but not \"-2147483648\"."},
        // The solute itself cannot be switched off in the solute-solvent analysis.
        BadInputCase{"QmmmedaResidueOfTheSolute",
                     "task\n eda hf/charmm\nend\nmol\n " + std::string(TARNU_EXAMPLES_DIR) +
                         "/water3.xyz\nend\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " +
                         std::string(TARNU_EXAMPLES_DIR) + "/water3.psf\n parameters water_tip3p.prm\n"
                         " rcutoff 15\n rswitch 16\nend\nbasis\n sto-3g\nend\nqmmmeda\n zero_charge_resid 1\nend\n",
                     {},
                     "Invalid zero-charged residue id: residue 1 holds atom 1 of the QM region, and only MM "
                     "atoms can be switched off."},
        // PSF section counts against their entries, and the coordinates' elements against the
        // topology's masses, on the three-water example.
        BadInputCase{"PsfAngleCountLineDeleted", kWater3Input, Water3Psf("       3 !NTHETA", ""),
                     "In the PSF file \"water3.psf\", section !NTHETA counts 2 angles in its count line \"2"},
        BadInputCase{"PsfBondCountZero", kWater3Input, Water3Psf("       9 !NBOND", "       0 !NBOND: bonds"),
                     "In the PSF file \"water3.psf\", section !NBOND counts 0 bonds in its count line "
                     "\"0 !NBOND: bonds\", but holds 9."},
        BadInputCase{"PsfBondCountTwelve", kWater3Input, Water3Psf("       9 !NBOND", "      12 !NBOND: bonds"),
                     "In the PSF file \"water3.psf\", section !NBOND counts 12 bonds in its count line "
                     "\"12 !NBOND: bonds\", but holds 9."},
        BadInputCase{"CoordinatesOxygenAndHydrogenSwapped", kWater3Input, Water3Swapped(1, 2),
                     "The PSF file \"water3.psf\" and the coordinates are inconsistent: atom 1 is H in the "
                     "coordinates, but in the PSF file it is OH2 of type OT with mass 15.9994, the mass of O."},
        // Carbons whose PSF names (CL, CR) read as two-letter elements: the name does not excuse
        // the carbon mass.
        BadInputCase{"NmaFirstCarbonWrittenChlorine", kNmaInput, NmaWithElement(1, "Cl"),
                     "The PSF file \"nma.psf\" and the coordinates are inconsistent: atom 1 is Cl in the "
                     "coordinates, but in the PSF file it is CL of type CT3 with mass 12.0110, the mass of C."},
        BadInputCase{"NmaNinthCarbonWrittenChromium", kNmaInput, NmaWithElement(9, "Cr"),
                     "The PSF file \"nma.psf\" and the coordinates are inconsistent: atom 9 is Cr in the "
                     "coordinates, but in the PSF file it is CR of type CT3 with mass 12.0110, the mass of C."},
        // The QM/MM kinds check their MM atoms as well.
        BadInputCase{"CoordinatesSwappedInTheMMRegion",
                     "task\n energy xtb/charmm\nend\nmol\n water3.xyz\nend\nqmmm\n qm_region 1-3\nend\n"
                     "charmm\n topology water3.psf\n parameters water_tip3p.prm\n rcutoff 15\n rswitch 16\nend\n",
                     Water3Swapped(6, 7),
                     "The PSF file \"water3.psf\" and the coordinates are inconsistent: atom 6 is O in the "
                     "coordinates, but in the PSF file it is H2 of type HT with mass 1.0080, the mass of H."},
        // Cutoffs whose square (and the switching function's cube of it) overflows, and a box
        // whose volume does: refused by the "charmm" block before any pair search.
        BadInputCase{"CharmmCutoffSquareOverflows", Water3("energy charmm", " rcutoff 1.5e154\n"), {},
                     std::string("Invalid argument \"1.5e154\" for \"rcutoff\". ") + kCutoffLimit},
        BadInputCase{"CharmmCutoffAtDoubleMax", Water3("energy charmm", " rcutoff 1e308\n"), {},
                     std::string("Invalid argument \"1e308\" for \"rcutoff\". ") + kCutoffLimit},
        BadInputCase{"HfCharmmCutoffSquareOverflows", Water3("energy hf/charmm", " rcutoff 1.5e154\n"), {},
                     std::string("Invalid argument \"1.5e154\" for \"rcutoff\". ") + kCutoffLimit},
        BadInputCase{"XtbCharmmCutoffAtDoubleMax", Water3("energy xtb/charmm", " rcutoff 1e308\n"), {},
                     std::string("Invalid argument \"1e308\" for \"rcutoff\". ") + kCutoffLimit},
        BadInputCase{"QmmmedaCutoffSquareOverflows", Water3("eda hf/charmm", " rcutoff 1.5e154\n"), {},
                     std::string("Invalid argument \"1.5e154\" for \"rcutoff\". ") + kCutoffLimit},
        BadInputCase{"CharmmBoxVolumeOverflows",
                     Water3("energy charmm", " rcutoff 16\n use_pbc\n lbox 1e103 1e103 1e103\n"), {},
                     "Invalid argument \"1e103\" for \"lbox\". It should be a positive real number of at "
                     "most 1e+102."},
        // The charmm block of a QM/MM model cannot switch off atoms of the QM region.
        BadInputCase{"QmmmedaCharmmZeroChargeAtomsOfTheSolute",
                     Water3("eda hf/charmm", " rcutoff 15\n zero_charge_atoms 1-3\n"), {}, kQMAtomSwitchedOff},
        BadInputCase{"HfCharmmZeroChargeAtomsOfTheQMRegion",
                     Water3("energy hf/charmm", " rcutoff 15\n zero_charge_atoms 9 1\n"), {}, kQMAtomSwitchedOff},
        BadInputCase{"Pm3CharmmZeroChargeAtomsOfTheQMRegion",
                     Water3("energy pm3/charmm", " rcutoff 15\n zero_charge_atoms 1\n"), {}, kQMAtomSwitchedOff},
        BadInputCase{"XtbCharmmZeroChargeResidueOfTheQMRegion",
                     Water3("energy xtb/charmm", " rcutoff 15\n zero_charge_resid 1-2\n"), {},
                     "Invalid zero-charged residue id: residue 1 holds atom 1 of the QM region, and only MM "
                     "atoms can be switched off."},
        BadInputCase{"ChargeIntMin", HeliumHF(kHeliumBasis, "scf\n charge -2147483648\nend\n"), {},
                     "The number of basis functions (1) is too small to describe the molecule."},
        BadInputCase{"ChargeIntMax", HeliumHF(kHeliumBasis, "scf\n charge 2147483647\nend\n"), {},
                     "The charge (2147483647) exceeds the number of electrons of the neutral molecule (2)."},
        BadInputCase{"Spin2p1IntMax", HeliumHF(kHeliumBasis, "scf\n spin2p1 2147483647\n type u\nend\n"), {},
                     "The spin multiplicity (2147483647) is too large."},
        BadInputCase{"Spin2p1MinusIntMax", HeliumHF(kHeliumBasis, "scf\n spin2p1 -2147483647\n type u\nend\n"), {},
                     "The spin multiplicity (-2147483647) is too large."}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// The highest supported shell, i (l = 6), runs through every engine and gives the exact energy:
// on one atom the i shell does not mix with the s function, so the energy is that of He in one
// normalised s Gaussian of exponent a = 1: E = 3a - 8 sqrt(2a/pi) + 2 sqrt(a/pi) (kinetic,
// nuclear attraction and Coulomb terms of the closed-form integrals).
TEST(BadInput, IShellIsAcceptedAndExact) {
  const double a = 1.0, pi = 3.141592653589793;
  const double exact = 3.0 * a - 8.0 * std::sqrt(2.0 * a / pi) + 2.0 * std::sqrt(a / pi);
  RunResult run = tarnu_e2e::RunTarnu(
      HeliumHF("He 0\nS 1 1.00\n 1.0 1.0\nI 1 1.00\n 1.0 1.0\n****\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const size_t at = run.output.find("Final total energy: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::strtod(run.output.c_str() + at + 20, nullptr), exact, 1e-8);
}

// Atoms ten million Angstrom apart: the grid batching numbers the cubes of 2 Bohr along each
// axis past 2^23, where packing three cube numbers into one 64-bit key overflowed. Neutral atoms
// that far apart do not interact, so the pair's energy is twice the atom's.
double FinalEnergy(const RunResult& run) {
  const size_t at = run.output.find("Final total energy: ");
  return at == std::string::npos ? 0.0 : std::strtod(run.output.c_str() + at + 20, nullptr);
}

TEST(BadInput, KohnShamAtomsFarApartAreTwiceOneAtom) {
  const std::string head = "task\n energy b3lyp\nend\nbasis\n cc-pvdz\nend\nmol\nHe 0 0 0\n";
  RunResult pair = tarnu_e2e::RunTarnu(head + "He 10000000 0 0\nend\n", {"-n", "2"});
  ASSERT_EQ(pair.exit_code, 0) << pair.output;
  RunResult atom = tarnu_e2e::RunTarnu(head + "end\n", {"-n", "2"}, "atom.inp");
  ASSERT_EQ(atom.exit_code, 0) << atom.output;
  EXPECT_NEAR(FinalEnergy(pair), 2.0 * FinalEnergy(atom), 1e-7);
}

}  // namespace
