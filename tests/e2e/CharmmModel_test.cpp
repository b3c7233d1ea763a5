// The MM model end to end: "energy charmm" and "grad charmm" with the cutoff scheme and with
// particle-mesh Ewald, the gradient file, the library folder, the set-up messages, and
// topologies whose masses and names are read against the coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <boost/algorithm/string/replace.hpp>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "Harness.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

// The trailing slash lets a file name be appended directly. kWater further down is built from this
// string during static initialization, which follows definition order within a source file, so
// this definition has to stay above it.
const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

// Joins the pieces without adding separators around `tasks` and `charmm`, so both must consist of
// whole lines ending in a newline: " energy charmm\n" becomes "task\n energy charmm\nend\n". `xyz`
// is a bare file name below kData and gets its newline here. The charmm block is closed on return,
// so further blocks can simply be appended to the result.
std::string Input(const std::string& tasks, const std::string& xyz, const std::string& charmm) {
  return "task\n" + tasks + "end\nmol\n " + kData + xyz + "\nend\ncharmm\n" + charmm + "end\n";
}

// A switch distance of 16 above the cutoff of 15 makes the program report switching and shifting
// as turned off, which allows comparison with the plain, uncut reference energy. The same pair is
// rejected once PBC is on, as the message table shows.
std::string NMABlock(const std::string& extra = "") {
  return " topology " + kData + "nma.psf\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\n" +
         extra;
}

// The numbers printed after each occurrence of `label`.
std::vector<double> NumbersAfter(const std::string& text, const std::string& label) {
  // One entry is stored per occurrence of the label, so the size of the result counts how often a
  // line was printed. The tests assert that size before they index.
  std::vector<double> out;
  // strtod skips the blanks before the number and stops at the unit behind it. A label with no
  // number after it yields 0.0 instead of being skipped, which keeps the count equal to the number
  // of occurrences.
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    out.push_back(std::strtod(text.c_str() + at + label.size(), nullptr));
  return out;
}

}  // namespace

// Reference: OpenMM 7.7 (CharmmPsfFile, CharmmParameterSet, NoCutoff, Reference platform) on the
// same files (the parameter file without its CMAP and NBFIX sections): potential energy
// -26.7262878702 kcal/mol; gradient = minus its forces, kcal/mol/Angstrom.
TEST(CharmmModel, EnergyAndGradientOfNMA) {
  // Two tasks run in one job, the second with its method in capitals, so the test also covers
  // case-insensitive method names.
  RunResult run = RunTarnu(Input(" energy charmm\n grad CHARMM\n", "nma.xyz", NMABlock()));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Compute single point energy with CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Task: Compute single point energy and gradient with CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Read topology: " + kData + "nma.psf\n # of atoms:          12\n # of bond terms:     11\n"
                      " # of angle terms:    18\n # of dihedral terms: 16\n # of improper terms: 2\n"));
  EXPECT_TRUE(run.Has("Read CHARMM force field parameters: " + kData + "nma.prm\n"));
  EXPECT_TRUE(run.Has("Build CHARMM potential ... done ("));
  EXPECT_TRUE(run.Has(" 1-4 scaling factor:                         1.00000000\n"
                      " Cutoff for nonbonded interactions:          15.00000000 Angstrom\n"
                      " Switch distance for nonbonded interactions: 16.00000000 Angstrom\n"
                      " Switch and shift function for nonbonded interactions are turned off.\n"
                      "The periodic boundary condition is turned off.\n"
                      "The Coulombic interaction calculation scheme: Cutoff\n"));
  EXPECT_TRUE(run.Has("CHARMM energies\n===============\nBond energy:          "));
  EXPECT_TRUE(run.Has("---------------------------------------------------\nCHARMM energy:        "));
  std::vector<double> finals = NumbersAfter(run.output, "Final total energy: ");
  // One total comes from the energy task and one from the gradient task; both must match the same
  // reference.
  ASSERT_EQ(finals.size(), 2u);
  for (double e : finals) EXPECT_NEAR(e, -26.7262878702, 2e-6);
  EXPECT_TRUE(run.Has(" kcal/mol\nFinal total gradients have been exported to \"job-grad.xyz\".\n"));
  // One term is pinned separately because a wrong split between the energy terms could leave the
  // total unchanged.
  std::vector<double> bonds = NumbersAfter(run.output, "Bond energy:          ");
  ASSERT_EQ(bonds.size(), 2u);
  EXPECT_NEAR(bonds[0], 0.5853876210183581, 1e-6);
  ASSERT_TRUE(run.FileExists("job-grad.xyz"));
  std::istringstream file(run.ReadFile("job-grad.xyz"));
  int n = 0;
  file >> n;
  ASSERT_EQ(n, 12);
  std::string line;
  // Extracting n stops before the end of the first line, so this call consumes only the rest of
  // that line. The second getline then reads the title line checked below.
  std::getline(file, line);
  std::getline(file, line);
  // rfind with position 0 tests for a prefix. The prefix suits the tolerance used above:
  // -26.7262858702 and -26.7262898702, the reference plus and minus 2e-6, both start with
  // -26.72628.
  EXPECT_EQ(line.rfind("Energy = -26.72628", 0), 0u) << line;
  EXPECT_NE(line.find(" kcal/mol; Gradient in kcal/mol/Angstrom"), std::string::npos) << line;
  // Rows follow the atom order of nma.xyz, columns are x, y, z. Each column sums to zero, as it
  // must for an isolated molecule without net force, which is a quick check when replacing these
  // numbers.
  const double ref[12][3] = {
      {-13.62790286, -6.23322997, -3.95058611}, {-12.36236148, 6.36620279, 3.56150131},
      {8.62412738, -5.56074403, -6.62168864},   {7.10126384, -2.21064699, 9.55195425},
      {-1.62613919, -11.27990795, -14.36648515}, {6.61511699, 9.69082764, 5.00392233},
      {11.44175998, 8.37021589, 14.48019028},   {-3.24062158, -0.33437864, -3.35699208},
      {13.59721644, 11.28218039, -6.15174103},  {-5.19053606, -12.33539480, 1.50146231},
      {-7.42350613, 1.55396460, -8.17787535},   {-3.90841733, 0.69091107, 8.52633788}};
  for (int i = 0; i < 12; ++i) {
    std::string symbol;
    double g[3];
    // The symbol is read only to step over it; the comparison relies on row order.
    file >> symbol >> g[0] >> g[1] >> g[2];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[c], ref[i][c], 2e-6) << i << " " << c;
  }
}

// Reference: GROMACS 2022.5 double precision on the same 216 waters (see the force-field
// tests): bond 239.814197132282, angle 148.964465497447, LJ 115.284698043044,
// Coulomb (SR + recip.) 269.551407783745 kJ/mol; PME order 4, 32^3, rc 0.9 nm, LJ truncated.
TEST(CharmmModel, ParticleMeshEwaldWaterBox) {
  // The parameter file is given without a directory and in mixed case, so it has to be found in
  // the library folder whatever its case. The box side of 18.6 leaves room for twice the cutoff,
  // 18. Equal switch and cutoff distances leave no switching interval, matching the truncated
  // Lennard-Jones reference.
  RunResult run = RunTarnu(
      Input(" energy charmm\n", "water216.xyz",
            " topology " + kData + "water216.psf\n parameters Water_TIP3P.PRM\n rcutoff 9\n rswitch 9\n"
            " use_pbc\n lbox 18.6 18.6 18.6\n electrostatic pme\n pmek 32 32 32\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Read CHARMM force field parameters: Water_TIP3P.PRM\n"));
  EXPECT_TRUE(run.Has("The periodic boundary condition is turned on:\n"
                      " LX:            18.60000 Angstrom   =         1.86000 nm\n"));
  // 18.6 cubed is 6434.856 cubic Angstrom, and a cubic nanometre holds 1000 of them.
  EXPECT_TRUE(run.Has(" Volume:      6434.85600 Angstrom^3 =         6.43486 nm^3\n"));
  EXPECT_TRUE(run.Has("The Coulombic interaction calculation scheme: Particle mesh Ewald\n"
                      " Number of Grids: 32 x 32 x 32\n"));
  std::vector<double> c = NumbersAfter(run.output, "Coulombic energy:     ");
  std::vector<double> lj = NumbersAfter(run.output, "Lennard-Jones energy: ");
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(lj.size(), 1u);
  // Dividing by 4.184 turns kJ into kcal. The reference is then about 64.4 kcal/mol, so the
  // tolerance is a relative 1e-4, or roughly 0.0064 kcal/mol; the Lennard-Jones check scales by
  // its own 27.6 in the same way.
  EXPECT_NEAR(c[0], 269.551407783745 / 4.184, 1e-4 * 64.4);
  EXPECT_NEAR(lj[0], 115.284698043044 / 4.184, 1e-4 * 27.6);
  std::vector<double> finals = NumbersAfter(run.output, "Final total energy: ");
  ASSERT_EQ(finals.size(), 1u);
  // The four terms add up to about 184.898 kcal/mol. The tolerance is absolute here and much
  // tighter than the one on the Coulomb term alone.
  EXPECT_NEAR(finals[0], (239.814197132282 + 148.964465497447 + 115.284698043044 + 269.551407783745) / 4.184,
              1e-4);
}

TEST(CharmmModel, PrintCharmmListsTheSetUp) {
  // The output block goes after the closed charmm block, since print_charmm is an option of
  // "output".
  RunResult run = RunTarnu(Input(" energy charmm\n", "nma.xyz", NMABlock()) + "output\n print_charmm\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Atoms: 12\n"));
  EXPECT_TRUE(run.Has("Improper terms: 2\n"));
}

// `block` is a std::string because its paths are assembled from kData at run time. `message` is
// the text expected right after "Error occurs: " and may stop early where the rest is not fixed,
// as in the parameter-file case that ends at the opening quote.
struct SetupCase {
  const char* tasks;
  const char* xyz;
  std::string block;
  std::string message;
};

class CharmmModelMessages : public ::testing::TestWithParam<SetupCase> {};

TEST_P(CharmmModelMessages, StopWithTheirMessage) {
  const SetupCase& c = GetParam();
  RunResult run = RunTarnu(Input(c.tasks, c.xyz, c.block));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: " + c.message)) << run.output;
}

// Contains no cutoffs, so each case adds the periodic, Ewald and distance lines it needs behind
// it.
const std::string kWater = " topology " + kData + "water216.psf\n parameters " + kData + "water.prm\n";

// Each case is chosen to reach one particular check. A missing topology line leaves an empty file
// name in the message. A side of 0.5 gives a volume of 0.125. In the 30 x 31 x 30 box the shortest
// side is the one reported, against 2 * 15.5 = 31. In the last case 18.6 exceeds twice 7.5 and the
// switch distance 7 is below the cutoff, so only the Ewald minimum of 8 is violated.
INSTANTIATE_TEST_SUITE_P(
    Table, CharmmModelMessages,
    ::testing::Values(
        SetupCase{" energy charmm\n", "nma.xyz", " parameters x.prm\n", "Cannot open PSF file \"\"."},
        SetupCase{" energy charmm\n", "nma.xyz",
                  " topology " + kData + "nma.psf\n parameters no_such.prm\n",
                  "Cannot open CHARMM parameter file \""},
        SetupCase{" energy charmm\n", "water64.xyz", kWater,
                  "The PSF file and coordinates are inconsistent so CHARMM force field cannot be built."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 0.5 0.5 0.5\n",
                  "The simulation box volume is 0.12500 Angstrom^3, which is too small."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 40 40 40\n rcutoff 15\n rswitch 16\n",
                  "If PBC is turned on, switch distance (16.00000) must be smaller than the cutoff distance (15.00000)."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 30 31 30\n rcutoff 15.5\n",
                  "The box length (30.00000) must be greater than twice the cutoff distance (15.50000*2 = 31.00000)."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " electrostatic pme\n rcutoff 9\n rswitch 8\n",
                  "For non-periodic systems, particle mesh Ewald scheme cannot be used."},
        SetupCase{" grad charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 18.6 18.6 18.6\n electrostatic pme\n rcutoff 7.5\n rswitch 7\n",
                  "The cutoff radius of PME is 7.500, but it should be greater than 8.000."}),
    [](const ::testing::TestParamInfo<SetupCase>& info) {
      // googletest needs unique test names made of letters, digits and underscores, whereas the
      // messages contain blanks and quotes; hence the helper, which also gets the index.
      return tarnu_test::CaseName(info.index, info.param.message);
    });

TEST(CharmmModel, BoxOfTwiceTheCutoffPasses) {
  // The side is exactly 2 * 15 = 30, so equality has to be accepted. The table covers the other
  // side of the limit with a cutoff of 15.5.
  RunResult run = RunTarnu(Input(" energy charmm\n", "water216.xyz",
                                 kWater + " use_pbc\n lbox 30 30 30\n rcutoff 15\n rswitch 12\n"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST(CharmmModel, ThreadCountChangesOnlyTheLastBits) {
  // Both runs share this one string, so the thread count is the only setting that differs between
  // them.
  const std::string input =
      Input(" grad charmm\n", "water216.xyz",
            kWater + " use_pbc\n lbox 18.6 18.6 18.6\n electrostatic pme\n pmek 24 24 24\n rcutoff 9\n rswitch 7.5\n");
  RunResult one = RunTarnu(input, {"-n", "1"});
  RunResult four = RunTarnu(input, {"-n", "4"});
  ASSERT_EQ(one.exit_code, 0) << one.output;
  ASSERT_EQ(four.exit_code, 0) << four.output;
  std::vector<double> a = NumbersAfter(one.output, "Final total energy: ");
  std::vector<double> b = NumbersAfter(four.output, "Final total energy: ");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(a[0], b[0], 2e-8);
  std::istringstream ga(one.ReadFile("job-grad.xyz")), gb(four.ReadFile("job-grad.xyz"));
  std::string la, lb;
  // The atom count and the title line of each file are dropped before the rows are compared.
  std::getline(ga, la);
  std::getline(gb, lb);
  std::getline(ga, la);
  std::getline(gb, lb);
  std::string sa, sb;
  double va[3], vb[3];
  int lines = 0;
  // The loop ends as soon as either file runs out, so a truncated file would go unnoticed here;
  // the row count after the loop catches it.
  while (ga >> sa >> va[0] >> va[1] >> va[2] && gb >> sb >> vb[0] >> vb[1] >> vb[2]) {
    ++lines;
    // Printed with 8 decimals: at most a difference in the last printed digit.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(va[c], vb[c], 2e-8);
  }
  // 216 waters with three atoms each.
  EXPECT_EQ(lines, 648);
}

TEST(CharmmModel, ParameterFilesAreReadAndPrintedInOrder) {
  // Repeated "parameters" lines accumulate instead of replacing each other. One file comes from
  // the library by bare name, the other by path, and the energy must equal that of nma.prm alone
  // because the added water parameters must not alter NMA.
  RunResult run = RunTarnu(Input(" energy charmm\n", "nma.xyz",
                                 " topology " + kData + "nma.psf\n parameters water_tip3p.prm\n"
                                 " parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Read CHARMM force field parameters: water_tip3p.prm, " + kData + "nma.prm\n"));
  std::vector<double> finals = NumbersAfter(run.output, "Final total energy: ");
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_NEAR(finals[0], -26.7262878702, 2e-6);
}

namespace {

using tarnu_e2e::ExampleText;

// The three waters of the examples with 4-amu hydrogens and the oxygens lightened by the mass
// moved to them (the first oxygen optionally to 9.019, beryllium's weight within 0.007).
std::string HeavyHydrogenWater3(bool beryllium_oxygen) {
  // Each hydrogen gains 2.992, so an oxygen loses 5.984: 15.9994 - 5.984 = 10.0154. By mass alone
  // the atoms would resemble helium and boron. Every replacement has the length of the text it
  // replaces, which keeps the PSF columns aligned.
  const std::string psf = boost::algorithm::replace_all_copy(
      boost::algorithm::replace_all_copy(ExampleText("water3.psf"), " 1.0080 ", " 4.0000 "), "15.9994 ", "10.0154 ");
  // Searches for the already lightened mass, so it has to run after the replacements above.
  return beryllium_oxygen ? boost::algorithm::replace_first_copy(psf, "10.0154 ", " 9.0190 ") : psf;
}

// One TIP3P water and a calcium ion written as CHARMM writes a PDB: no element columns, so the
// ion's element comes from its name's first letter (C).
const char* const kWaterAndCalciumPdb =
    "ATOM      1  OH2 TIP3W   1       1.971   2.036   2.255  1.00  0.00      W\n"
    "ATOM      2  H1  TIP3W   1       2.326   2.901   2.170  1.00  0.00      W\n"
    "ATOM      3  H2  TIP3W   1       1.031   2.122   2.093  1.00  0.00      W\n"
    "ATOM      4 CAL  CAL I   1       2.000   2.000   4.600  1.00  0.00      I\n"
    "END\n";

// Atoms are in the order of the PDB. The third bond joins the two hydrogens, and the angle 2-1-3
// has the oxygen in the middle. The water is neutral, -0.834 + 2 * 0.417 = 0, and the ion carries
// +2.
const char* const kWaterAndCalciumPsf =
    "PSF EXT\n\n       1 !NTITLE\n REMARKS one TIP3P water and a calcium ion\n\n       4 !NATOM\n"
    "         1 W         1        TIP3     OH2      OT      -0.834000       15.9994           0\n"
    "         2 W         1        TIP3     H1       HT       0.417000        1.0080           0\n"
    "         3 W         1        TIP3     H2       HT       0.417000        1.0080           0\n"
    "         4 I         1        CAL      CAL      CAL      2.000000       40.0800           0\n\n"
    "       3 !NBOND: bonds\n         1         2         1         3         2         3\n\n"
    "       1 !NTHETA: angles\n         2         1         3\n\n       0 !NPHI: dihedrals\n\n"
    "       0 !NIMPHI: impropers\n";

// The HT-HT entry serves the third bond of the PSF; its zero force constant means that bond adds
// no energy.
const char* const kWaterAndCalciumPrm =
    "* TIP3P water and a calcium ion\n*\nBONDS\nOT   HT   450.000   0.9572\nHT   HT     0.000   1.5139\n\n"
    "ANGLES\nHT   OT   HT    55.000   104.5200\n\n"
    "NONBONDED nbxmod  5 atom cdiel fshift vatom vdistance vfswitch -\n"
    "cutnb 14.0 ctofnb 12.0 ctonnb 10.0 eps 1.0 e14fac 1.0 wmin 1.5\n"
    "OT     0.000000  -0.152100  1.768200\nHT     0.000000  -0.046000  0.224500\n"
    "CAL    0.000000  -0.120000  1.367000\n\nEND\n";

// `coordinates` and `parameters` are file names as written in the input. They refer either to an
// entry of `files` or, for a bare parameter name, to the library. The topology must be stored as
// "top.psf", the name the test body uses.
struct TopologyCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // written beside the input
  std::string coordinates, parameters;
  double energy;  // kcal/mol
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a parameter would be shown as raw bytes.
void PrintTo(const TopologyCase& c, std::ostream* os) { *os << c.name; }

class TopologyElements : public ::testing::TestWithParam<TopologyCase> {};

}  // namespace

// Topologies whose masses or atom names would tell another element than the coordinates do,
// although the atoms are those of the molecule in order. The energies are exact sums of the
// bond, angle, Coulomb (332.063711 q q / r) and Lennard-Jones terms over the same coordinates
// (no pair reaches the switching region); masses do not enter them, so the repartitioned
// topologies give the energy of the plain one. A short dynamics runs on the same model.
TEST_P(TopologyElements, TakeTheAtomsOfTheMolecule) {
  const TopologyCase& c = GetParam();
  const std::string dir = tarnu_e2e::FreshDirectory();
  // Each temporary stream is closed at the end of its statement, so the files are complete before
  // the program starts.
  for (const auto& f : c.files) std::ofstream(dir + f.first, std::ios::binary) << f.second;
  std::ofstream(dir + "job.inp") << "task\n energy charmm\n md charmm\nend\nmol\n " + c.coordinates +
                                        "\nend\ncharmm\n topology top.psf\n parameters " + c.parameters +
                                        "\n rcutoff 15\n rswitch 16\nend\nmd\n num_steps 2\nend\n";
  // The program runs inside `dir`, which is what makes the bare file names in the input resolve.
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<double> finals = NumbersAfter(run.output, "Final total energy: ");
  // Two tasks run but one total is expected: the dynamics must not print this label.
  ASSERT_EQ(finals.size(), 1u) << run.output;
  EXPECT_NEAR(finals[0], c.energy, 1e-7);
}

// The first two cases share one energy, since they differ only in masses.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopologyElements,
    ::testing::Values(
        TopologyCase{"HydrogensOfFourAmu",
                     {{"top.psf", HeavyHydrogenWater3(false)}, {"water3.xyz", ExampleText("water3.xyz")}},
                     "water3.xyz", "water_tip3p.prm", 0.7754061643},
        TopologyCase{"HydrogensOfFourAmuAndAnOxygenOfBerylliumMass",
                     {{"top.psf", HeavyHydrogenWater3(true)}, {"water3.xyz", ExampleText("water3.xyz")}},
                     "water3.xyz", "water_tip3p.prm", 0.7754061643},
        TopologyCase{"CalciumIonNamedCALInAPdbWithoutElements",
                     {{"top.psf", kWaterAndCalciumPsf}, {"ion.pdb", kWaterAndCalciumPdb}, {"ion.prm", kWaterAndCalciumPrm}},
                     "ion.pdb", "ion.prm", -24.1735605086}),
    [](const ::testing::TestParamInfo<TopologyCase>& info) { return std::string(info.param.name); });
