// Parser: trimming, words, number parsers and the block reader.
#include "system/Parser.h"

#include <gtest/gtest.h>

namespace vexalo {
namespace {

TEST(Parser, TrimCutsCommentAndWhiteSpace) {
  EXPECT_EQ(Parser::Trim('#', "  scf  # comment"), "scf");
  EXPECT_EQ(Parser::Trim('#', "# all comment"), "");
  // The carriage return stands behind the comment sign and goes with the comment; the blanks
  // between the words stay.
  EXPECT_EQ(Parser::Trim('#', "\t O 0.0 0.0 0.0 # oxygen\r"), "O 0.0 0.0 0.0");
}

TEST(Parser, RegularizeDropsEmptyLinesAndKeepsFinalLineEnd) {
  // The empty line and the comment line vanish with their line feeds, and " b " is trimmed.
  EXPECT_EQ(Parser::Regularize('#', "a\n\n  # c\n b \n"), "a\nb\n");
  // The carriage return is cut as trailing white space, and no line feed is added after a last
  // line that had none.
  EXPECT_EQ(Parser::Regularize('#', "a\r\nb"), "a\nb");
  EXPECT_EQ(Parser::Regularize('#', ""), "");
  // A kept line keeps its line feed when only dropped lines follow it.
  EXPECT_EQ(Parser::Regularize('#', "a\n  # c"), "a\n");
  EXPECT_EQ(Parser::Regularize('#', "a\nb\n \t"), "a\nb\n");
}

TEST(Parser, SplitSentence) {
  // The old entry shows that the words are replaced, not appended to; a sentence of blanks below
  // empties the vector.
  std::vector<std::string> words{"old"};
  Parser::SplitSentence(" energy\tHF  x ", words);
  EXPECT_EQ(words, (std::vector<std::string>{"energy", "HF", "x"}));
  Parser::SplitSentence(" \t ", words);
  EXPECT_TRUE(words.empty());
}

TEST(Parser, ParseInteger) {
  struct Case { const char* text; bool ok; int value; };
  // Blanks around the number and a plus sign pass, but a sign must touch its digits. 2147483647 is
  // the largest int, so 2147483648 is refused and not wrapped around.
  const Case cases[] = {{" -12\t", true, -12}, {"+4", true, 4},      {"04", true, 4},
                        {"2147483647", true, 2147483647},            {"-2147483648", true, INT32_MIN},
                        {"12.0", false, 0},  {"1e3", false, 0},      {"", false, 0},
                        {"2147483648", false, 0}, {"- 1", false, 0}, {"four", false, 0}};
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(Parser::ParseInteger(c.text, v), c.ok) << c.text;
    // The value is compared only on success, since a failed parse may already have stored
    // something.
    if (c.ok) { EXPECT_EQ(v, c.value) << c.text; }
  }
  int v = 0;
  // The return value alone tells whether the text was a number; the variable may have changed even
  // when it is false.
  EXPECT_FALSE(Parser::ParseInteger("12abc", v));
  EXPECT_EQ(v, 12);  // stored before the trailing characters failed
}

TEST(Parser, ParseRealNumber) {
  struct Case { const char* text; bool ok; double value; };
  // A digit is needed on at least one side of the point. The forms "inf", "nan" and "0x10", which
  // strtod would take, are refused, and so is 1e999, which overflows a double.
  const Case cases[] = {{"1.", true, 1.0},          {".5", true, 0.5},
                        {"+2.5E-3", true, 2.5e-3},  {" 7 ", true, 7.0},
                        {"1e1", true, 10.0},        {"-0.25", true, -0.25},
                        {"0.1", true, 0.1},         {".", false, 0},
                        {"1e", false, 0},           {"1.5e+", false, 0},
                        {"inf", false, 0},          {"nan", false, 0},
                        {"0x10", false, 0},         {"1,5", false, 0},
                        {"", false, 0},             {"1e999", false, 0}};
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(Parser::ParseRealNumber(c.text, v), c.ok) << c.text;
    // The comparison is exact, so 0.1 must be rounded to the same double as the compiler's
    // literal.
    if (c.ok) { EXPECT_EQ(v, c.value) << c.text; }
  }
  // The number is stored before trailing text (an incomplete exponent included) fails.
  const std::pair<const char*, double> stored[] = {{"1.5abc", 1.5}, {"1e", 1.0}, {"-2.5e+", -2.5}};
  for (const auto& c : stored) {
    double v = 0;
    EXPECT_FALSE(Parser::ParseRealNumber(c.first, v)) << c.first;
    EXPECT_EQ(v, c.second) << c.first;
  }
}

TEST(Parser, ParseNumberRange) {
  std::pair<int, int> r;
  ASSERT_TRUE(Parser::ParseNumberRange("8", r));
  EXPECT_EQ(r, std::make_pair(8, 8));
  ASSERT_TRUE(Parser::ParseNumberRange("1-6", r));
  EXPECT_EQ(r, std::make_pair(1, 6));
  // A minus in front is a sign and the next one separates: "-2-3" is -2 to 3. In "1--3" the second
  // minus is again a sign, and the descending pair (1, -3) is returned as it stands, so callers
  // must not count on first <= second.
  ASSERT_TRUE(Parser::ParseNumberRange("-2-3", r));
  EXPECT_EQ(r, std::make_pair(-2, 3));
  ASSERT_TRUE(Parser::ParseNumberRange("1--3", r));
  EXPECT_EQ(r, std::make_pair(1, -3));
  // Blanks are refused here even around a single number, although ParseInteger accepts them.
  for (const char* bad : {"1 - 6", "1-", "a-b", "1-6-7", "", " 8"})
    EXPECT_FALSE(Parser::ParseNumberRange(bad, r)) << bad;
}

TEST(Parser, ParseNumberList) {
  std::vector<int> list;
  ASSERT_TRUE(Parser::ParseNumberList("0,1,4", list));
  EXPECT_EQ(list, (std::vector<int>{0, 1, 4}));
  // Blanks around a comma are allowed, and the list of the previous call is replaced.
  ASSERT_TRUE(Parser::ParseNumberList("0 , 1", list));
  EXPECT_EQ(list, (std::vector<int>{0, 1}));
  EXPECT_FALSE(Parser::ParseNumberList("0,,1", list));
  // On failure the list holds the numbers read before the fault: 0 was stored, then the empty item
  // stopped the parse.
  EXPECT_EQ(list, (std::vector<int>{0}));
  EXPECT_FALSE(Parser::ParseNumberList("0,1,", list));
  EXPECT_FALSE(Parser::ParseNumberList("", list));
}

TEST(Parser, AnalyzeBlocksAndOutsideLines) {
  Parser::Result result;
  std::string error;
  ASSERT_TRUE(Parser::Analyze("task\nenergy hf\nend", result, error));
  EXPECT_EQ(result.blocks.at("task"), (std::vector<std::string>{"energy hf"}));

  // The same result is passed again on purpose: "energy hf" from the first call must be gone, so
  // each call starts afresh.
  ASSERT_TRUE(Parser::Analyze("Task\nEND", result, error));
  EXPECT_TRUE(result.blocks.at("task").empty());

  // Outside a block, a line of several words is filed in lines under its first word, while a line
  // of one word opens a block.
  ASSERT_TRUE(Parser::Analyze("basis sto-3g\nmol\nH 0 0 0\nend", result, error));
  EXPECT_EQ(result.lines.at("basis"), (std::vector<std::string>{"sto-3g"}));
  EXPECT_EQ(result.blocks.at("mol"), (std::vector<std::string>{"H 0 0 0"}));

  // Repeated blocks continue; a one-word line inside a block is an ordinary line; "end mol"
  // does not close.
  ASSERT_TRUE(Parser::Analyze("mol\nH 0 0 0\nend\nscf\nend\nMOL\nscf\nend mol\nEnd", result, error));
  // The first "scf" stands outside and opens an empty block; the second is inside the reopened
  // "mol" and is kept as text. Only "End" alone on its line closes it.
  EXPECT_EQ(result.blocks.at("mol"), (std::vector<std::string>{"H 0 0 0", "scf", "end mol"}));
  EXPECT_TRUE(result.blocks.at("scf").empty());

  EXPECT_FALSE(Parser::Analyze("mol\nH 0 0 0", result, error));
  EXPECT_EQ(error, "The block \"mol\" does not end with \"end\".");
  // A line of only vertical tabs outside a block holds no word and is skipped.
  ASSERT_TRUE(Parser::Analyze("\v\f\ntask\nend", result, error));
  EXPECT_EQ(result.blocks.count("task"), 1u);
}

TEST(Parser, CaseConversionTouchesOnlyAsciiLetters) {
  // The last two bytes are one accented letter in UTF-8 and must come through unchanged.
  EXPECT_EQ(Parser::ToLowerCase("MoL_1\xC3\x84"), "mol_1\xC3\x84");
  EXPECT_EQ(Parser::ToUpperCase("b3lyp"), "B3LYP");
}

}  // namespace
}  // namespace vexalo
