// Block "msdft": the range lists as they are kept (0-based, in the order written, lines adding
// up), the NeNo sets, the files and the two switches, and every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msdft/MSDFT.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

using Ints = std::vector<int>;

// One row of the table: the lines given to a single Set call and the state expected afterwards.
// Rows are filled by position, so a new field belongs at the end with a default, as with the two
// switches, or the values of existing rows shift into other fields.
struct ListCase {
  const char* name;
  std::vector<std::string> lines;
  // Expected values are 0-based while the lines count from 1: "3-4 : 6 8" becomes {2, 3} and {5,
  // 7}.
  Ints single_from, single_to, double_from, double_to;
  Ints reorder_alpha, reorder_beta;
  int reference = 0;
  // "none" gives 1 and "tso" gives 0, which is also the value without a line.
  int optimization = 0;
};

// The appending row mixes keyword case and ends with 5 twice in the to-list, since targets 6 8 and
// then 6 become {5, 7, 5}: a later line neither replaces nor merges entries. Without a colon every
// orbital counts as a source.
const ListCase kListCases[] = {
    {"NoLinesKeepDefaults", {}, {}, {}, {}, {}, {}, {}},
    {"RangesAndSinglesAcrossTheColon", {"single_ex 3-4 : 6 8"}, {2, 3}, {5, 7}, {}, {}, {}, {}},
    {"SecondLineAppends", {"single_ex 3-4 : 6 8", "SINGLE_EX 5 : 6"}, {2, 3, 4}, {5, 7, 5}, {}, {},
     {}, {}},
    {"FourWordsAreEnough", {"single_ex 3 : 5"}, {2}, {4}, {}, {}, {}, {}},
    {"NoColonLeavesTheToListEmpty", {"single_ex 4 5 6"}, {3, 4, 5}, {}, {}, {}, {}, {}},
    {"UserOrderAndRepeatsKept", {"double_ex 5 2-3 5 : 7"}, {}, {}, {4, 1, 2, 4}, {6}, {}, {}},
    {"ReorderSwapsTwo", {"mo_reorder 1 3 2 : 1-3"}, {}, {}, {}, {}, {0, 2, 1}, {0, 1, 2}},
    {"ValuesInCapitals", {"optimization NONE", "Reference HIGH_SPIN"}, {}, {}, {}, {}, {}, {}, 1, 1},
    {"LastSwitchWins", {"optimization none", "optimization tso"}, {}, {}, {}, {}, {}, {}, 0, 0},
};

class MSDFTArgsLists : public ::testing::TestWithParam<ListCase> {};

// All eight fields are compared in every case, so a line that spills into a list of another
// keyword fails too.
TEST_P(MSDFTArgsLists, AreKeptInTheOrderWritten) {
  const ListCase& c = GetParam();
  MSDFT::MSDFTArgs args;
  args.Set(c.lines);
  EXPECT_EQ(args.single_ex_from, c.single_from);
  EXPECT_EQ(args.single_ex_to, c.single_to);
  EXPECT_EQ(args.double_ex_from, c.double_from);
  EXPECT_EQ(args.double_ex_to, c.double_to);
  EXPECT_EQ(args.mo_reorder_alpha, c.reorder_alpha);
  EXPECT_EQ(args.mo_reorder_beta, c.reorder_beta);
  EXPECT_EQ(args.reference, c.reference);
  EXPECT_EQ(args.optimization, c.optimization);
}

INSTANTIATE_TEST_SUITE_P(Lines, MSDFTArgsLists, ::testing::ValuesIn(kListCases),
                         tarnu_test::NameField<ListCase>);

// Each neno line gives one entry to both lists, even when a side is empty; the fragment lists
// and the file names go to their own fields.
TEST(MSDFTArgs, NeNoSetsStayAlignedAndFragmentListsApart) {
  MSDFT::MSDFTArgs args;
  // The second neno line has no colon, so its three orbitals are all core and its active entry is
  // empty.
  args.Set({"neno 1-2 : 5 6", "neno 3 4 5", "a_single_ex 4 : 6", "b_single_ex 5 : 7",
            "atob 4 : 6", "btoa 5 : 7", "file AB.mwfn A.mwfn B.mwfn"});
  EXPECT_EQ(args.neno_core, (std::vector<Ints>{{0, 1}, {2, 3, 4}}));
  EXPECT_EQ(args.neno_active, (std::vector<Ints>{{4, 5}, {}}));
  // Braces make a list holding the one value 3; parentheses would make three zeros.
  EXPECT_EQ(args.a_single_ex_from, Ints{3});
  EXPECT_EQ(args.b_single_ex_to, Ints{6});
  EXPECT_EQ(args.atob_to, Ints{5});
  EXPECT_EQ(args.btoa_from, Ints{4});
  EXPECT_EQ(args.files, (std::vector<std::string>{"AB.mwfn", "A.mwfn", "B.mwfn"}));
  // The fragment keywords end in "single_ex", so this shows that they are not taken for the plain
  // keyword.
  EXPECT_TRUE(args.single_ex_from.empty());
}

struct RefusalCase {
  const char* line;
  const char* message;
};

// Words are split at blanks: "3:5" is one word, which leaves two where four are needed. "single_ex
// : 5 6 7" passes that count and is refused for its empty left side. Repeats are refused for neno
// after ranges are expanded, so "6 5-6" names orbital 6 twice, although double_ex keeps them.
const RefusalCase kRefusals[] = {
    {"single_ex 3:5", "There should be at least 4 arguments for \"single_ex\"."},
    {"double_ex 5 :", "There should be at least 4 arguments for \"double_ex\"."},
    {"single_ex 5 : 6 : 7", "There should not be more than 1 colons in for \"single_ex\"."},
    {"atob 4 : six", "Invalid argument \"six\" for \"atob\". It should be \"1-6\" or \"8\"."},
    {"btoa 0 : 6", "Invalid argument \"0\" for \"btoa\". It should be \"1-6\" or \"8\"."},
    {"single_ex 6-4 : 7", "Invalid argument \"6-4\" for \"single_ex\". The first number should not be greater the second one."},
    {"mo_reorder 1 2 3 : 1 2", "Alpha orbitals number not equal with beta orbitals number for \"mo_reorder\"."},
    {"reference", "There should be one argument for \"reference\"."},
    {"optimization tso none", "There should be one argument for \"optimization\"."},
    {"reference triplet", "Invalid argument \"triplet\" for \"reference\". It should be \"low_spin\" or \"high_spin\"."},
    {"optimization no", "Invalid argument \"no\" for \"optimization\". It should be \"TSO\" or \"NONE\"."},
    {"file AB.mwfn A.mwfn", "There should be three file names for \"file\""},
    {"Triple_ex 5 : 6", "Unknown keyword in \"MSDFT\": \"Triple_ex\"."},
    {"single_ex : 5 6 7", "There should be orbitals before the colon for \"single_ex\"."},
    {"double_ex : 6 7", "There should be orbitals before the colon for \"double_ex\"."},
    {"neno 1-5 : 5 6", "Invalid argument for \"neno\" in block \"msdft\": orbital 5 is both a core and an active orbital."},
    {"neno 1 2 1 : 5 6", "Invalid argument for \"neno\" in block \"msdft\": orbital 1 is listed more than once."},
    {"neno 1-4 : 6 5-6", "Invalid argument for \"neno\" in block \"msdft\": orbital 6 is listed more than once."},
};

class MSDFTArgsRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MSDFTArgsRefusals, StopTheRun) {
  MSDFT::MSDFTArgs args;
  EXPECT_FATAL_ERROR(args.Set({GetParam().line}), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Lines, MSDFTArgsRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           // The lines hold blanks and colons, which googletest does not accept in
                           // test names, and the row index tells similar lines apart.
                           return tarnu_test::CaseName(info.index, info.param.line);
                         });

}  // namespace
}  // namespace vexalo
