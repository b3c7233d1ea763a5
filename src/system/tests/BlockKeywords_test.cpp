// BlockKeywords: a sample block's table read line by line, every kind of argument, the location
// suffix, and every refusal with its message.
#include "system/BlockKeywords.h"

#include <gtest/gtest.h>

#include "support/FatalTest.h"
#include "system/Format.h"
#include "system/Parser.h"

namespace vexalo {
namespace {

using A = BlockKeywords::Argument;

// A block with one keyword of each kind of argument.
struct Sample {
  // The starting values differ from what the tests later write, so a line that was dropped without
  // notice would show. For example, offset starts at 3 because a test sets it to 0, and tol starts
  // at 1e-6 for the same reason.
  int count = 1;
  int offset = 3;
  double tol = 1e-6;
  double temp = 298.15;
  double scale = 1.0;
  // Holds the position of the matched word in the list given to A::Word: 0 for "Boys", 1 for "PM".
  // The "pick" row writes the same field, with "a" as 0 and "b" as 1.
  int way = 0;
  std::string file;
  bool verbose = false;
  std::vector<std::string> list;  // the words of every "list" line, its keyword first
  int mode = 0;  // "mode" takes a number until "fast" is given, and then none
  bool fast = false;
  int depth = 0;
  std::vector<std::string> named;  // the keywords taken by the "item" prefix

  // Builds the table anew on each call with targets bound to the fields of this object, then reads
  // the lines in order. Fields that no line names keep their values.
  void Set(const std::vector<std::string>& lines) {
    // Reads the field through this rather than a copy, so a "fast" line changes the answer for the
    // lines after it within the same Read.
    auto fast_off = [this]() { return !fast; };
    // The two "mode" rows carry opposite conditions, so exactly one of them applies at a time.
    // Rows whose sentence is an empty string, "depth" and "pick", give their own text through
    // WithRefusal.
    const BlockKeywords keywords(
        "sample",
        {{"count", A::PositiveInteger(count)},
         {"offset", A::NonNegativeInteger(offset)},
         {"tol", A::Real([this](double v) { tol = v; }, "a real number.",
                         {A::NonNegative("real number")})},
         {"temp", A::Real([this](double v) { temp = v; }, "a positive real number.",
                          {A::Positive("real number"),
                           A::Between(1e-3, 1e5,
                                      Format("a real number between %g%s and %g%s.", 1e-3, " K",
                                             1e5, " K"))})},
         {"scale", A::PositiveReal(scale)},
         {"way", A::Word({"Boys", "PM"}, "\"Boys\" or \"PM\".", way)},
         {"file", A::Text(file)},
         {"verbose", A::Flag(verbose)},
         {"quiet", A::Flag(verbose).WithCountMessage("There should be no arguments for \"%s\".")},
         {"list", A::Line([this](const std::vector<std::string>& w) {
            // Appends instead of assigning, so that the words of a second "list" line follow those
            // of the first.
            list.insert(list.end(), w.begin(), w.end());
          })},
         {"fast", A::Flag(fast)},
         {"mode", A::PositiveInteger(mode), fast_off},
         {"mode", A::Flag(fast), [this]() { return fast; }},
         {"depth", A::Integer([this](int v) { depth = v; }, "",
                              {A::AtLeast(2, "at least 2."),
                               A::Refusal([](double v) { return v <= 9; },
                                          "A depth of \"%s\" is too deep for \"%s\".")})
                       .WithRefusal("The depth must be a whole number.")},
         {"pick", A::Word({"a", "b"}, "", way).WithRefusal("Pick \"%s\" is neither a nor b.")}},
        [this](const std::vector<std::string>& w) {
          // Compares only the first four letters, in lower case: "Item1" and "items" match, while
          // "iten" returns false and is then refused as an unknown keyword. A word shorter than
          // four letters simply compares unequal.
          if (Parser::ToLowerCase(w[0]).compare(0, 4, "item") != 0) return false;
          named.push_back(w[0]);
          return true;
        });
    // The fixed place, line and function come back at the end of each refusal, so the expected
    // messages below can be written out literally.
    keywords.Read(lines, "src/sample/Sample", 12, "void Sample::Set()");
  }
};

TEST(BlockKeywords, EveryKindReachesItsTargetInAnyCase) {
  Sample s;
  // Several arguments sit on a limit: 0 is allowed for offset and tol, and 1e5 is the upper end of
  // the range of temp, which is therefore inclusive. The empty string is a line without words,
  // which must be passed over and not refused.
  s.Set({"COUNT 4", "Offset 0", "tol 0", "temp 1e5", "scale 2.5", "way pm", "File My.Wfn", "",
         "VERBOSE"});
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.offset, 0);
  EXPECT_EQ(s.tol, 0.0);
  EXPECT_EQ(s.temp, 1e5);
  EXPECT_EQ(s.scale, 2.5);
  // "pm" matches "PM" without regard to case and is stored as its index 1.
  EXPECT_EQ(s.way, 1);
  EXPECT_EQ(s.file, "My.Wfn");  // a text argument is kept as typed
  EXPECT_TRUE(s.verbose);
}

TEST(BlockKeywords, LaterLinesOfAKeywordOverrideEarlierOnes) {
  Sample s;
  // The second "count" is spelled "Count" to show that both spellings mean one keyword. The way
  // goes from 1 back to 0, so ignoring the later line would leave 1.
  s.Set({"count 2", "way pm", "file a.txt", "Count 7", "way boys", "file b.txt"});
  EXPECT_EQ(s.count, 7);
  EXPECT_EQ(s.way, 0);
  EXPECT_EQ(s.file, "b.txt");
}

TEST(BlockKeywords, ALineKeywordGetsAllItsWordsOnEveryLine) {
  Sample s;
  // The bare "list" is accepted too: a line keyword has no fixed number of arguments, and this
  // line adds just its keyword.
  s.Set({"List 1 2-4", "list", "LIST x"});
  EXPECT_EQ(s.list, (std::vector<std::string>{"List", "1", "2-4", "list", "LIST", "x"}));
}

TEST(BlockKeywords, ARowHoldsWhileItsConditionDoes) {
  Sample s;
  // While fast is false, "mode 3" goes to the integer row and stores 3. After "fast", the bare
  // "MODE" goes to the switch row; the integer row would have refused it for its missing argument.
  s.Set({"mode 3", "fast", "MODE"});
  EXPECT_EQ(s.mode, 3);
  EXPECT_TRUE(s.fast);
}

TEST(BlockKeywords, TheFallbackTakesTheLinesNoRowTakes) {
  Sample s;
  // The fallback gets the first two lines; "depth" and "pick" have rows of their own. A depth of 2
  // is the smallest that AtLeast(2) lets through.
  s.Set({"Item1 x", "items", "depth 2", "pick B"});
  EXPECT_EQ(s.named, (std::vector<std::string>{"Item1", "items"}));
  EXPECT_EQ(s.depth, 2);
  EXPECT_EQ(s.way, 1);
}

TEST(BlockKeywords, NoLinesLeaveTheDefaults) {
  Sample s;
  s.Set({});
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.temp, 298.15);
  EXPECT_TRUE(s.file.empty());
  EXPECT_FALSE(s.verbose);
}

TEST(BlockKeywords, RefusalsCarryTheCallersLocation) {
  Sample s;
  // Checks the suffix in full, with the function name; the table of bad lines below checks it only
  // up to the line number.
  EXPECT_FATAL_ERROR(s.Set({"Steps 3"}),
                     "Unknown keyword in \"sample\": \"Steps\". (in src/sample/Sample at line 12, "
                     "void Sample::Set())");
}

struct BadLine {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  const char* line;
  // The refusal without its location, which the test appends.
  const char* message;
};

class BlockKeywordsRefuses : public ::testing::TestWithParam<BadLine> {};

TEST_P(BlockKeywordsRefuses, WithItsMessage) {
  Sample s;
  // Only the offending line is refused: the good lines before it are read as usual.
  EXPECT_FATAL_ERROR(s.Set({"count 2", GetParam().line}),
                     std::string(GetParam().message) + " (in src/sample/Sample at line 12, ");
}

// Limits are tried in the order of the row: "temp -5" breaks both and gets the sentence of
// Positive, while 1e-4 is positive and fails only at Between. The keyword is quoted as typed
// ("TEMP"), and %g prints the bounds 1e-3 and 1e5 as 0.001 and 100000. For "depth", 1 gets the
// sentence of AtLeast, 10 the whole text of its Refusal, and the malformed "x" the text of
// WithRefusal.
INSTANTIATE_TEST_SUITE_P(
    Lines, BlockKeywordsRefuses,
    ::testing::Values(
        BadLine{"MissingArgument", "Count", "There should be one argument for \"Count\"."},
        BadLine{"ExtraArgument", "scale 1 2", "There should be one argument for \"scale\"."},
        BadLine{"ExtraWordOfAList", "way boys pm", "There should be one argument for \"way\"."},
        BadLine{"ArgumentOfASwitch", "verbose yes",
                "There should not be arguments for \"verbose\"."},
        BadLine{"ArgumentOfASwitchInTheBlocksWords", "Quiet 1",
                "There should be no arguments for \"Quiet\"."},
        BadLine{"MalformedInteger", "count 1.5",
                "Invalid argument \"1.5\" for \"count\". It should be a positive integer."},
        BadLine{"MalformedReal", "tol abc",
                "Invalid argument \"abc\" for \"tol\". It should be a real number."},
        BadLine{"ZeroPositiveInteger", "count 0",
                "Invalid argument \"0\" for \"count\". It should be a positive integer."},
        BadLine{"NegativeNonNegativeInteger", "offset -1",
                "Invalid argument \"-1\" for \"offset\". It should be a non-negative integer."},
        BadLine{"NegativeNonNegativeReal", "tol -1e-3",
                "Invalid argument \"-1e-3\" for \"tol\". It should be a non-negative real "
                "number."},
        BadLine{"ZeroPositiveReal", "scale 0",
                "Invalid argument \"0\" for \"scale\". It should be a positive real number."},
        BadLine{"FirstLimitFirst", "temp -5",
                "Invalid argument \"-5\" for \"temp\". It should be a positive real number."},
        BadLine{"AboveTheRange", "TEMP 1e6",
                "Invalid argument \"1e6\" for \"TEMP\". It should be a real number between "
                "0.001 K and 100000 K."},
        BadLine{"BelowTheRange", "temp 1e-4",
                "Invalid argument \"1e-4\" for \"temp\". It should be a real number between "
                "0.001 K and 100000 K."},
        BadLine{"UnknownWord", "way lowdin",
                "Invalid argument \"lowdin\" for \"way\". It should be \"Boys\" or \"PM\"."},
        BadLine{"UnknownKeyword", "Steps 3", "Unknown keyword in \"sample\": \"Steps\"."},
        BadLine{"UnknownKeywordBeforeItsArguments", "steps",
                "Unknown keyword in \"sample\": \"steps\"."},
        BadLine{"UnknownKeywordTheFallbackLeaves", "iten 1",
                "Unknown keyword in \"sample\": \"iten\"."},
        BadLine{"BelowAtLeast", "depth 1",
                "Invalid argument \"1\" for \"depth\". It should be at least 2."},
        BadLine{"LimitWithTheBlocksWholeRefusal", "Depth 10",
                "A depth of \"10\" is too deep for \"Depth\"."},
        BadLine{"MalformedWithTheBlocksWholeRefusal", "depth x",
                "The depth must be a whole number."},
        BadLine{"UnknownWordWithTheBlocksWholeRefusal", "pick c",
                "Pick \"c\" is neither a nor b."}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
