// Block "xas": the element and exclusion lists as they are kept (sorted, without repeats, added
// up over lines), the state count, and every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "xas/XASPredictor.h"

namespace vexalo {
namespace {

// Feeds keyword lines to XASArgs::Set and checks either the lists it leaves or the message it
// stops with. The rows of two tables drive two parameterised tests, each row on a fresh XASArgs,
// so no row depends on another. A separate test calls Set twice on one object to show what
// survives a second read.
struct ListCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> elements;
  // Expected indices are 0-based, while the "exclude" lines count atoms from 1.
  std::vector<int> excluded;
  int num_states;
};

// "exclude 3-5 1 4" yields 2, 3, 4, 0, 3, which is sorted and reduced to {0, 2, 3, 4}. Byte order
// puts capitals before small letters, hence "CL", "Ts", "og", "zn", and "C" before the longer
// "Cl".
const ListCase kListCases[] = {
    {"NoBlockLinesKeepDefaults", {}, {}, {}, 1},
    {"RepeatedSymbolsSortedOnce", {"elements O C C"}, {"C", "O"}, {}, 1},
    {"SymbolsInByteOrder", {"elements Cl C"}, {"C", "Cl"}, {}, 1},
    {"SymbolsKeepTheirCase", {"Elements c C"}, {"C", "c"}, {}, 1},
    {"SymbolsOfEveryCaseAccepted", {"elements CL zn Ts og"}, {"CL", "Ts", "og", "zn"}, {}, 1},
    {"ElementLinesAddUp", {"elements O", "ELEMENTS N O"}, {"N", "O"}, {}, 1},
    {"RangesSortedWithoutRepeats", {"exclude 3-5 1 4"}, {}, {0, 2, 3, 4}, 1},
    {"ExcludeLinesAddUp", {"exclude 2", "Exclude 1-2"}, {}, {0, 1}, 1},
    {"LaterStateCountWins", {"num_states 4", "NUM_STATES 2"}, {}, {}, 2},
};

class XASArgsLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(XASArgsLists, AreKeptSortedAndUnique) {
  const ListCase& c = GetParam();
  XASPredictor::XASArgs args;
  args.Set(c.lines);
  EXPECT_EQ(args.elements, c.elements);
  EXPECT_EQ(args.excluded_atoms, c.excluded);
  // Rows without a "num_states" line expect 1, the member's initial value, as Set does not reset
  // it.
  EXPECT_EQ(args.num_states, c.num_states);
}

INSTANTIATE_TEST_SUITE_P(Lines, XASArgsLists, ::testing::ValuesIn(kListCases),
                         tarnu_test::NameField<ListCase>);

// A second block read starts from empty lists but keeps the state count.
TEST(XASArgs, ListsStartEmptyOnEveryRead) {
  // Both calls must share this object: with a new one the count would be 1 again, not 3.
  XASPredictor::XASArgs args;
  args.Set({"elements O", "exclude 1", "num_states 3"});
  args.Set({"elements C"});
  EXPECT_EQ(args.elements, std::vector<std::string>{"C"});
  EXPECT_TRUE(args.excluded_atoms.empty());
  EXPECT_EQ(args.num_states, 3);
}

struct RefusalCase {
  const char* line;
  const char* message;
};

// The texts end before the source location that Set appends to its messages. In lines with several
// arguments a valid first one does not hide a bad second one: "elements O Zz" is refused for "Zz".
// "X" is refused because the search for symbols starts after the dummy atom's row.
const RefusalCase kRefusals[] = {
    {"elements", "There should be at least one argument for \"elements\"."},
    {"exclude", "There should be at least one argument for \"exclude\"."},
    {"num_states 0", "Invalid argument \"0\" for \"num_states\". It should be a positive integer."},
    {"num_states -2", "Invalid argument \"-2\" for \"num_states\". It should be a positive integer."},
    {"num_states two", "Invalid argument \"two\" for \"num_states\". It should be a positive integer."},
    {"num_states 2 3", "There should be one argument for \"num_states\"."},
    {"exclude 1 x-2", "Invalid argument \"x-2\" for \"exclude\". It should be \"1-6\" or \"8\"."},
    {"exclude 5-3", "Invalid argument \"5-3\" for \"exclude\". The first number should not be greater the second one."},
    {"states 3", "Unknown keyword in \"xas\": \"states\"."},
    {"elements O Zz", "Invalid argument \"Zz\" for \"elements\". It should be an element symbol."},
    {"elements O 1e-320", "Invalid argument \"1e-320\" for \"elements\". It should be an element symbol."},
    {"elements X1", "Invalid argument \"X1\" for \"elements\". It should be an element symbol."},
    {"elements X", "Invalid argument \"X\" for \"elements\". It should be an element symbol."},
};

class XASArgsRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(XASArgsRefusals, StopTheRun) {
  XASPredictor::XASArgs args;
  EXPECT_FATAL_ERROR(args.Set({GetParam().line}), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Lines, XASArgsRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           // The lines hold blanks and minus signs, which GoogleTest does not
                           // allow in test names, so the name is built from index and line.
                           return tarnu_test::CaseName(info.index, info.param.line);
                         });

}  // namespace
}  // namespace vexalo
