// The "eda" block and the partition of the complex: every refusal with its message, and the
// fragments, electron counts and re-ordered atoms of the accepted blocks.
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "eda/EnergyDecomposition.h"
#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

std::string Library(const std::string& name) {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/eda/tests/data")) + "/data/basis/" + name;
}

// The complexes of the cases: the water dimer (atoms 1-3, 4-6; 20 electrons), two distant
// hydrogen atoms, and a lithium atom beside a hydrogen atom.
const char* const kWaterDimer =
    "O -1.551007 -0.114520 0.0\nH -1.934259 0.762503 0.0\nH -0.599677 0.040712 0.0\n"
    "O 1.350625 0.111469 0.0\nH 1.680398 -0.373741 -0.758561\nH 1.680398 -0.373741 0.758561\n";
const char* const kTwoHydrogens = "H 0.0 0.0 0.0\nH 0.0 0.0 3.0\n";
const char* const kLithiumHydrogen = "Li 0.0 0.0 0.0\nH 0.0 0.0 3.0\n";

struct Case {
  const char* name;
  const char* mol;
  std::string blocks;  // the "eda" block and any other block of the case
  int scf_type;        // of the complex: 0 restricted, 1 unrestricted
  int spin2p1;         // of the complex
  const char* message;  // the beginning of the refusal
};

class EDABlock : public tarnu_test::InScratchDirectory<::testing::TestWithParam<Case>> {
 protected:
  EDABlock() : InScratchDirectory("eda-block-") {}
  void SetUp() override {
    omp_set_num_threads(1);
    InScratchDirectory::SetUp();
  }
};

// The eda step on the case's complex (STO-3G), as the task handler starts it.
void RunEDA(const Case& c) {
  InputFile input = tarnu_test::InputFromText(std::string("task\n eda hf\nend\nmol\n") + c.mol +
                                              "end\nbasis\n " + Library("sto-3g") + "\nend\n" +
                                              c.blocks);
  ComputationalData::Model model;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  SCFArgs args;
  args.SCFType = c.scf_type;
  args.Spin2p1 = c.spin2p1;
  args.PrintLevel = 2;
  EnergyDecomposition().CalcEDA(data, args);
}

std::string Eda(const std::string& lines) { return "eda\n" + lines + "end\n"; }

TEST_P(EDABlock, RefusesWithItsMessage) {
  // The child process re-runs the binary: OpenMP threads of earlier tests do not survive a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case& c = GetParam();
  EXPECT_FATAL_ERROR(RunEDA(c), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, EDABlock,
    ::testing::Values(
        Case{"NoBlock", kWaterDimer, "", 0, 1,
             "There must be an \"eda\" block for energy decomposition calculation. (in src/eda/"},
        Case{"UnknownKeyword", kWaterDimer, Eda("fragment 0 1 1-3\n"), 0, 1,
             "Unknown keyword in \"eda\": \"fragment\"."},
        Case{"FragTooShort", kWaterDimer, Eda("Frag 0 1\n"), 0, 1,
             "There should be at least 3 arguments for \"Frag\"."},
        Case{"ChargeNotInteger", kWaterDimer, Eda("frag 0.5 1 1-3\n"), 0, 1,
             "The first argument for \"frag\" should be an integer but not \"0.5\"."},
        Case{"SpinZero", kWaterDimer, Eda("frag 0 0 1-3\n"), 0, 1,
             "The second argument for \"frag\" should be a non-zero integer but not \"0\"."},
        Case{"RangeMalformed", kWaterDimer, Eda("frag 0 1 1:3\n"), 0, 1,
             "Invalid argument \"1:3\" for \"frag\". It should be \"1-6\" or \"8\"."},
        Case{"RangeReversed", kWaterDimer, Eda("frag 0 1 3-1\n"), 0, 1,
             "Invalid argument \"3-1\" for \"frag\". The first number should not be greater than "
             "the second one."},
        Case{"RangeBeyondAnyMolecule", kWaterDimer, Eda("frag 0 1 1-2000000000\n"), 0, 1,
             "Invalid argument \"1-2000000000\" for \"frag\" in block \"eda\". Its numbers "
             "should be between -10000000 and 10000000."},
        Case{"NobsseWithArgument", kWaterDimer, Eda("nobsse yes\n"), 0, 1,
             "There should be no arguments for \"nobsse\"."},
        Case{"TsoForGuessWithArgument", kWaterDimer, Eda("tso_for_guess 1\n"), 0, 1,
             "There should be no arguments for \"tso_for_guess\"."},
        Case{"LevelMissing", kWaterDimer, Eda("mb_level\n"), 0, 1,
             "There should be one arguments for \"mb_level\"."},
        Case{"LevelBelowTwo", kWaterDimer, Eda("mb_level 1\n"), 0, 1,
             "The value of argument \"mb_level\" in \"eda\" should be an integer that cannot be "
             "smaller than 2 or greater than the number of fragments."},
        Case{"LevelNotInteger", kWaterDimer, Eda("mb_level two\n"), 0, 1,
             "The value of argument \"mb_level\" in \"eda\""},
        Case{"OneFragment", kWaterDimer, Eda("frag 0 1 1-6\ntype gks\n"), 0, 1,
             "At least 2 fragment is needed for energy decomposition analysis."},
        Case{"OverlappingRanges", kWaterDimer, Eda("frag 0 1 1-4\nfrag 0 1 4-6\ntype gks\n"), 0, 1,
             "Some atoms, like 4, belong to different fragments, which is not allowed."},
        Case{"AtomMissing", kWaterDimer, Eda("frag 0 1 1-3\nfrag 0 1 4-5\ntype gks\n"), 0, 1,
             "The sum of fragment atoms (5) is not consistent with the number of atoms of the "
             "whole molecule (6)."},
        Case{"AtomBeyondTheMolecule", kWaterDimer, Eda("frag 0 1 2-4\nfrag 0 1 5-7\ntype gks\n"), 0,
             1, "Invalid fragment indices: 2, 7.\n"},
        Case{"ChargeAboveElectrons", kWaterDimer, Eda("frag 11 1 1-3\nfrag 0 1 4-6\ntype gks\n"), 0,
             1, "The charge (11) exceeds the number of electrons of neutral fragment 1 (10)."},
        // Charges and 2S+1 at the ends of the int range are refused as what they are, before
        // any electron count is formed from them.
        Case{"ChargeIntMin", kWaterDimer, Eda("frag -2147483648 1 1-3\nfrag 0 1 4-6\ntype gks\n"), 0,
             1, "The first argument for \"frag\" should be an integer between -10000000 and "
                "10000000 but not \"-2147483648\"."},
        Case{"ChargeIntMax", kWaterDimer, Eda("frag 0 1 1-3\nfrag 2147483647 1 4-6\ntype gks\n"), 0,
             1, "The first argument for \"frag\" should be an integer between -10000000 and "
                "10000000 but not \"2147483647\"."},
        Case{"SpinIntMin", kWaterDimer, Eda("frag 0 -2147483648 1-3\nfrag 0 1 4-6\ntype gks\n"), 1,
             1, "The second argument for \"frag\" should be a non-zero integer between -10000000 "
                "and 10000000 but not \"-2147483648\"."},
        Case{"SpinIntMax", kWaterDimer, Eda("frag 0 1 1-3\nfrag 0 2147483647 4-6\ntype gks\n"), 1,
             1, "The second argument for \"frag\" should be a non-zero integer between -10000000 "
                "and 10000000 but not \"2147483647\"."},
        // Within the bound the counts are exact: 10 + 9999990 electrons against the 20 of the
        // complex, and 2S+1 = 9999999 for 10 electrons.
        Case{"ChargeAtTheBound", kWaterDimer, Eda("frag -9999990 1 1-3\nfrag 0 1 4-6\ntype gks\n"), 0,
             1, "The sum of fragments' eletrons (10000010) is not consistent with the number of "
                "electrons of the whole molecule (20)\n"},
        Case{"SpinAtTheBound", kWaterDimer, Eda("frag 0 -9999999 1-3\nfrag 0 1 4-6\ntype gks\n"), 1,
             1, "The spin multiplicity (9999999) is too large for fragment 1."},
        Case{"ParityOfMultiplicity", kWaterDimer, Eda("frag 0 2 1-3\nfrag 0 1 4-6\ntype gks\n"), 1,
             1, "The number of electrons (10) cannot lead to the given spin multiplicity (2) for "
                "fragment 1."},
        Case{"RadicalPairRestricted", kTwoHydrogens, Eda("frag 0 2 1\nfrag 0 -2 2\ntype gks\n"), 0, 1,
             "Cannot perform a restricted SCF calculation for the given spin multiplicity (2)."},
        Case{"MultiplicityTooLarge", kLithiumHydrogen, Eda("frag 0 6 1\nfrag 0 2 2\ntype gks\n"), 1,
             1, "The spin multiplicity (6) is too large for fragment 1."},
        Case{"ElectronSum", kWaterDimer, Eda("frag 1 2 1-3\nfrag 0 1 4-6\ntype gks\n"), 1, 1,
             "The sum of fragments' eletrons (19) is not consistent with the number of electrons "
             "of the whole molecule (20)\n"},
        Case{"SpinSums", kTwoHydrogens, Eda("frag 0 2 1\nfrag 0 2 2\ntype gks\n"), 1, 1,
             "Please check the states of complex molecule and each fragments"},
        Case{"NoType", kWaterDimer, Eda("frag 0 1 1-3\nfrag 0 1 4-6\n"), 0, 1,
             "Please define an EDA method by the keyword \"type\" in \"eda\"."},
        Case{"TypeWithoutScheme", kWaterDimer, Eda("frag 0 1 1-3\nfrag 0 1 4-6\nType\n"), 0, 1,
             "There should be one argument for \"Type\"."},
        Case{"UnknownScheme", kWaterDimer, Eda("type Sapt\nfrag 0 1 1-3\nfrag 0 1 4-6\n"), 0, 1,
             "Invalid eda scheme: \"Sapt\"."},
        Case{"LevelEqualToFragments", kWaterDimer,
             Eda("frag 0 1 1-3\nfrag 0 1 4-6\nmb_level 2\ntype mb_gks\n"), 0, 1,
             "The value of argument \"mb_level\" in \"eda\""},
        // Ghost atoms of "basinfo" are numbered in the input molecule, which the analysis
        // re-orders and splits: they are refused rather than passed on to the wrong atoms.
        Case{"UserGhostAtoms", kWaterDimer,
             Eda("frag 0 1 1-3\nfrag 0 1 4-6\ntype gks\n") + "basinfo\n ghost 4-6\nend\n", 0, 1,
             "Ghost atoms of \"basinfo\" cannot be used in energy decomposition analysis"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The accepted partitions: what the checks leave in the record before any SCF.
struct Partition {
  const char* name;
  const char* mol;
  const char* lines;
  int scf_type, spin2p1;
  std::vector<std::string> ranges;
  std::vector<int> alpha, beta;
  std::vector<std::vector<int>> atoms;  // 0-based, input numbering
  int first_atom;                       // input atom (0-based) that comes first when re-ordered
};

class EDAPartition : public tarnu_test::InScratchDirectory<::testing::TestWithParam<Partition>> {
 protected:
  EDAPartition() : InScratchDirectory("eda-partition-") {}
};

TEST_P(EDAPartition, FragmentsCountsAndOrder) {
  const Partition& p = GetParam();
  InputFile input = tarnu_test::InputFromText(std::string("mol\n") + p.mol + "end\nbasis\n " +
                                              Library("sto-3g") + "\nend\n");
  ComputationalData::Model model;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  SCFArgs args;
  args.SCFType = p.scf_type;
  args.Spin2p1 = p.spin2p1;
  std::vector<std::string> lines;
  for (const char *s = p.lines, *e; *s; s = e + 1) {
    e = s;
    while (*e != '\n') ++e;
    lines.emplace_back(s, e);
  }
  EnergyDecomposition eda;
  const int type_line = eda.ReadBlockAndCheckPartition(data, args, lines);
  EXPECT_EQ(lines[type_line].substr(0, 4), "type");
  const std::vector<std::string> mol = eda.ReorderedMolecule(data);
  EXPECT_EQ(eda.fragment_ranges, p.ranges);
  EXPECT_EQ(eda.fragment_num_alpha, p.alpha);
  EXPECT_EQ(eda.fragment_num_beta, p.beta);
  ASSERT_EQ(eda.fragments.size(), p.atoms.size());
  for (size_t i = 0; i < p.atoms.size(); ++i) EXPECT_EQ(std::get<2>(eda.fragments[i]), p.atoms[i]);
  const Vec3D& first = data.mol_qm.GetCRTcoordsAngstrom()[p.first_atom];
  char line[128];
  std::snprintf(line, sizeof line, "%3s %10.8f %10.8f %10.8f\n",
                data.mol_qm.GetSymbols()[p.first_atom].c_str(), first.x, first.y, first.z);
  EXPECT_EQ(mol.front(), line);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, EDAPartition,
    ::testing::Values(
        Partition{"InOrder", kWaterDimer, "frag 0 1 1-3\nfrag 0 1 4-6\ntype gks\n", 0, 1,
                  {"1-3", "4-6"}, {5, 5}, {5, 5}, {{0, 1, 2}, {3, 4, 5}}, 0},
        // Fragments stay in input order: the re-ordered complex starts with former atom 4.
        Partition{"OutOfOrder", kWaterDimer, "frag 0 1 4-6\nfrag 0 1 1-3\ntype gks\n", 0, 1,
                  {"1-3", "4-6"}, {5, 5}, {5, 5}, {{3, 4, 5}, {0, 1, 2}}, 3},
        Partition{"RangesSortedWithoutRepeats", kWaterDimer, "frag 0 1 3 1-2 2\nfrag 0 1 6 4-5\ntype gks\n",
                  0, 1, {"1-3", "4-6"}, {5, 5}, {5, 5}, {{0, 1, 2}, {3, 4, 5}}, 0},
        // The unpaired electron of the second atom is a beta electron of the singlet complex.
        Partition{"RadicalPairUnrestricted", kTwoHydrogens, "frag 0 2 1\nfrag 0 -2 2\ntype gks\n",
                  1, 1, {"1-1", "2-2"}, {1, 0}, {0, 1}, {{0}, {1}}, 0},
        Partition{"MinusOneIsClosedShell", kWaterDimer, "frag 0 -1 1-3\nfrag 0 1 4-6\ntype gks\n",
                  0, 1, {"1-3", "4-6"}, {5, 5}, {5, 5}, {{0, 1, 2}, {3, 4, 5}}, 0},
        // Only the many-body schemes compare the level with the number of fragments.
        Partition{"LevelEqualToFragmentsForTwoBody", kWaterDimer,
                  "mb_level 2\nfrag 0 1 1-3\ntype tso\nfrag 0 1 4-6\ntype gks\n", 1, 1,
                  {"1-3", "4-6"}, {5, 5}, {5, 5}, {{0, 1, 2}, {3, 4, 5}}, 0},
        Partition{"ChargedFragments", kWaterDimer, "frag 1 2 1-3\nfrag -1 2 4-6\ntype gks\n", 1, 3,
                  {"1-3", "4-6"}, {5, 6}, {4, 5}, {{0, 1, 2}, {3, 4, 5}}, 0}),
    [](const ::testing::TestParamInfo<Partition>& info) { return std::string(info.param.name); });

TEST(EDATable, RoundedTermsAddUpToTheRoundedTotal) {
  // Rounded one by one, -9.9748, -9.4924, 16.7868 and -2.0450 print as -9.97, -9.49, 16.79 and
  // -2.05 (or -2.04), whose sum is not the -4.73 of the total -4.7254.
  const std::vector<double> terms = {-9.9748, -9.4924, 16.7868, -2.0450, 0.0, 0.0, -4.7254};
  const std::vector<double> printed = EnergyDecomposition::RoundedToTotal(terms, 2);
  long long sum = 0;
  for (size_t i = 0; i + 1 < printed.size(); ++i) {
    sum += std::llround(printed[i] * 100);
    EXPECT_NEAR(printed[i], terms[i], 0.01);
  }
  EXPECT_EQ(sum, std::llround(printed.back() * 100));
  EXPECT_DOUBLE_EQ(printed.back(), -4.73);
  EXPECT_FALSE(std::signbit(printed[4]));  // an exact zero prints as 0.00, not -0.00
}

}  // namespace
}  // namespace vexalo
