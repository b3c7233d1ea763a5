// The "output", "basinfo" and "qmmm" blocks: effects, defaults and every message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/InputFromText.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "model/ComputationalData.h"

namespace vexalo {
namespace {

// Exercises the setters that read the three option blocks, without building a molecule or a force
// field. Each test parses a short text, makes a ComputationalData with the Unbuilt tag and calls
// the setters itself: SetPrintDetails reads "output", SetBasisSetInfo "basinfo" and SetQMMM
// "qmmm". Two tests read the resulting fields, for absent and for filled blocks. The parameterized
// one feeds a faulty block to the one setter responsible and expects its fatal message.
InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

TEST(ComputationalDataOptions, DefaultsWithoutBlocks) {
  // None of the three blocks is present, so the values checked below are those that hold when the
  // setters find nothing to read.
  InputFile input = MakeInput("task\nend\n");
  ComputationalData::Model model;
  ComputationalData data(model, input, true, ComputationalData::Unbuilt{});
  data.SetPrintDetails();
  data.SetBasisSetInfo();
  data.SetQMMM();
  EXPECT_FALSE(data.not_strict);
  EXPECT_FALSE(data.print_gto_shell || data.print_gto_block || data.print_pp || data.print_charmm);
  EXPECT_EQ(data.max_num_atoms_print, 1000);
  EXPECT_EQ(data.angular_type, 1);
  EXPECT_EQ(data.linear_dependence, 1e-8);
  EXPECT_TRUE(data.ghost_atoms.empty());
  EXPECT_TRUE(data.qm_region.empty());
  EXPECT_EQ(data.boundary_kind, 1);
}

TEST(ComputationalDataOptions, Effects) {
  // PRINT_GTO_BLOCK is in capitals on purpose: keywords are matched without regard to case. The
  // repeated "ghost" and "qm_region" lines check that later lines add to earlier ones instead of
  // replacing them.
  InputFile input = MakeInput(
      "output\n print_gto_shell\n PRINT_GTO_BLOCK\n print_pp\n print_charmm\n not_strict\n "
      "max_num_atoms_print 7\nend\n"
      "basinfo\n angular_type Cartesian\n linear_dependence 1e-10\n ghost 3-5 1\n ghost 4\nend\n"
      "qmmm\n qm_region 1-3 2\n qm_region 2\n link PHO\nend\n");
  ComputationalData::Model model;
  ComputationalData data(model, input, true, ComputationalData::Unbuilt{});
  data.SetPrintDetails();
  data.SetBasisSetInfo();
  data.SetQMMM();
  EXPECT_TRUE(data.not_strict && data.print_gto_shell && data.print_gto_block && data.print_pp &&
              data.print_charmm);
  EXPECT_EQ(data.max_num_atoms_print, 7);
  EXPECT_EQ(data.angular_type, 0);
  EXPECT_EQ(data.linear_dependence, 1e-10);
  // Input numbers count from 1, stored indices from 0. "3-5 1" gives 2, 3, 4 and 0, and the later
  // "4" repeats index 3; the result is sorted and holds each atom once.
  EXPECT_EQ(data.ghost_atoms, (std::vector<int>{0, 2, 3, 4}));
  // Unlike the ghost list, this one drops a repeat only within a line: the 2 after "1-3" adds
  // nothing, while the 2 on the next line adds a fourth entry. The ASSERT stops the test before
  // the indexing below could run past the end.
  ASSERT_EQ(data.qm_region.size(), 4u);  // 0, 1, 2 from the first line, 1 again from the second
  EXPECT_EQ(data.qm_region[2].first, 2);
  EXPECT_EQ(data.qm_region[3].first, 1);
  // "link PHO" selects 0; without a "link" line the kind is 1, as the defaults test shows.
  EXPECT_EQ(data.boundary_kind, 0);
}

// One faulty block, the setter that must reject it and the message expected from it. The block
// number has to agree with the block named in the text, since it alone decides which setter runs.
struct FatalCase {
  const char* input;
  int block;  // 0 output, 1 basinfo, 2 qmmm
  const char* message;
};

class OptionMessages : public ::testing::TestWithParam<FatalCase> {};

TEST_P(OptionMessages, StopTheRun) {
  InputFile input = MakeInput(GetParam().input);
  ComputationalData::Model model;
  ComputationalData data(model, input, true, ComputationalData::Unbuilt{});
  // Only the setter under test runs, so the message cannot come from another block's reader. The
  // default branch takes block 2, "qmmm".
  switch (GetParam().block) {
    case 0: EXPECT_FATAL_ERROR(data.SetPrintDetails(), GetParam().message); break;
    case 1: EXPECT_FATAL_ERROR(data.SetBasisSetInfo(), GetParam().message); break;
    default: EXPECT_FATAL_ERROR(data.SetQMMM(), GetParam().message); break;
  }
}

// Messages quote keywords and arguments as typed, hence "Print_PP" with its capitals. The range
// cases separate three checks: "a-b" fails on its form, "5-3" on its order and "1-20000000" on the
// bounds. "-20000000-1" reads as a range from -20000000 to 1, so it too fails on the bounds and
// not on its form.
INSTANTIATE_TEST_SUITE_P(
    All, OptionMessages,
    ::testing::Values(
        FatalCase{"output\n print_gto_shell x\nend\n", 0, "There should be no arguments for \"print_gto_shell\"."},
        FatalCase{"output\n print_gto_block x\nend\n", 0, "There should be no arguments for \"print_gto_block\"."},
        FatalCase{"output\n Print_PP x\nend\n", 0, "There should be no arguments for \"Print_PP\"."},
        FatalCase{"output\n print_charmm x\nend\n", 0, "There should be no arguments for \"print_charmm\"."},
        FatalCase{"output\n not_strict yes\nend\n", 0, "There should be no arguments for \"not_strict\"."},
        FatalCase{"output\n max_num_atoms_print 1 2\nend\n", 0, "There should be one argument for \"max_num_atoms_print\"."},
        FatalCase{"output\n max_num_atoms_print many\nend\n", 0, "Invalid argument \"many\" for \"max_num_atoms_print\". It should be an integer."},
        FatalCase{"output\n verbose\nend\n", 0, "Unknown keyword in \"output\": \"verbose\"."},
        FatalCase{"basinfo\n angular_type\nend\n", 1, "There should be one argument for \"angular_type\"."},
        FatalCase{"basinfo\n angular_type cart\nend\n", 1, "Invalid argument \"cart\" for \"angular_type\". It should be \"spherical\" or \"Cartesian\"."},
        FatalCase{"basinfo\n linear_dependence\nend\n", 1, "There should be one argument for \"linear_dependence\"."},
        FatalCase{"basinfo\n linear_dependence small\nend\n", 1, "Invalid argument \"small\" for \"linear_dependence\". It should be a real number."},
        FatalCase{"basinfo\n ghost\nend\n", 1, "There should be at least one argument for \"ghost\"."},
        FatalCase{"basinfo\n ghost a-b\nend\n", 1, "Invalid argument \"a-b\" for \"ghost\". It should be \"1-6\" or \"8\"."},
        FatalCase{"basinfo\n ghost 5-3\nend\n", 1, "Invalid argument \"5-3\" for \"ghost\". The first number should not be greater the second one."},
        FatalCase{"basinfo\n gost 1\nend\n", 1, "Unknown keyword in \"basinfo\": \"gost\"."},
        FatalCase{"qmmm\n qm_region\nend\n", 2, "There should be at least one argument for \"qm_region\"."},
        FatalCase{"qmmm\n qm_region 1,2\nend\n", 2, "Invalid argument \"1,2\" for \"qm_region\". It should be \"1-6\" or \"8\"."},
        FatalCase{"qmmm\n qm_region 3-1\nend\n", 2, "Invalid argument \"3-1\" for \"qm_region\". The first number should not be greater the second one."},
        FatalCase{"qmmm\n link\nend\n", 2, "There should be one argument for \"link\"."},
        FatalCase{"qmmm\n link hydrogen\nend\n", 2, "Invalid argument \"hydrogen\" for \"link\". It should be \"IMOMM\" or \"PHO\"."},
        FatalCase{"qmmm\n region 1\nend\n", 2, "Unknown keyword in \"qmmm\": \"region\"."},
        FatalCase{"basinfo\n ghost 1-20000000\nend\n", 1, "Invalid argument \"1-20000000\" for \"ghost\" in block \"basinfo\". Its numbers should be between -10000000 and 10000000."},
        FatalCase{"qmmm\n qm_region -20000000-1\nend\n", 2, "Invalid argument \"-20000000-1\" for \"qm_region\" in block \"qmmm\". Its numbers should be between -10000000 and 10000000."}),
    [](const ::testing::TestParamInfo<FatalCase>& info) {
      // The search must run from the back: "linear_dependence" itself contains "end", and a search
      // from the front would cut the text in the middle of that keyword.
      const std::string input = info.param.input;  // the block without its "end"
      return tarnu_test::CaseName(info.index, input.substr(0, input.rfind("end")));
    });

}  // namespace
}  // namespace vexalo
