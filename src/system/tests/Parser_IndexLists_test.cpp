// Index lists of option lines: range words become 0-based indices in order, a colon splits the
// alpha from the beta list, and the size guard names the block the line came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FatalTest.h"
#include "system/Parser.h"

namespace vexalo {
namespace {

TEST(ParserIndexLists, RangesBecomeZeroBasedIndicesInOrder) {
  std::vector<int> out{7};
  Parser::AppendIndexRange("3-5", "frag1", "mecp", out);
  Parser::AppendIndexRange("1", "frag1", "mecp", out);
  EXPECT_EQ(out, (std::vector<int>{7, 2, 3, 4, 0}));
}

TEST(ParserIndexLists, OneColonSplitsAlphaFromBeta) {
  std::vector<int> alpha, beta;
  Parser::ReadSpinIndexLists({"orb", "0", "1", "1-2", "4", ":", "3"}, 3, "scfguess", alpha, beta);
  EXPECT_EQ(alpha, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(beta, (std::vector<int>{2}));
}

TEST(ParserIndexLists, OversizedRangeNamesItsBlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<int> out;
  EXPECT_FATAL_ERROR(Parser::AppendIndexRange("1-20000000", "frag2", "mecp", out),
                     "Invalid argument \"1-20000000\" for \"frag2\" in block \"mecp\". Its numbers "
                     "should be between -10000000 and 10000000, and a list should not hold more "
                     "numbers.");
}

}  // namespace
}  // namespace vexalo
