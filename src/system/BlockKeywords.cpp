// Reading a block's keyword lines against its table: keyword, argument count, parsing, limits,
// word lists, and the messages of each refusal.
#include "system/BlockKeywords.h"

#include <utility>

#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

using Argument = BlockKeywords::Argument;

// Wraps a callback without parameters in the common setter signature, so that Read can call the
// setter of any kind in the same way; the value passed in is dropped.
Argument Argument::None(std::function<void()> set) {
  Argument a;
  a.kind = kNone;
  a.set = [set](const Value&) { set(); };
  return a;
}

// The target is captured by reference, here and in the other overloads that take a variable, so it
// must outlive the table of rows and each Read on it.
Argument Argument::Flag(bool& target) {
  return None([&target]() { target = true; });
}

Argument Argument::Text(std::string& target) {
  return Text([&target](const std::string& text) { target = text; });
}

Argument Argument::Text(std::function<void(const std::string&)> set) {
  Argument a;
  a.kind = kText;
  a.set = [set](const Value& v) { set(v.text); };
  return a;
}

// The limits are stored, not applied: Read parses first, refusing with `malformed`, and then tests
// the number against them in order.
Argument Argument::Integer(std::function<void(int)> set, const std::string& malformed,
                           std::vector<Limit> limits) {
  Argument a;
  a.kind = kInteger;
  a.malformed = malformed;
  a.limits = std::move(limits);
  a.set = [set](const Value& v) { set(v.integer); };
  return a;
}

Argument Argument::Real(std::function<void(double)> set, const std::string& malformed,
                        std::vector<Limit> limits) {
  Argument a;
  a.kind = kReal;
  a.malformed = malformed;
  a.limits = std::move(limits);
  a.set = [set](const Value& v) { set(v.real); };
  return a;
}

Argument Argument::Integer(int& target) {
  return Integer([&target](int v) { target = v; }, "an integer.");
}

Argument Argument::Real(double& target) {
  return Real([&target](double v) { target = v; }, "a real number.");
}

Argument Argument::PositiveInteger(int& target) {
  return Integer([&target](int v) { target = v; }, "a positive integer.", {Positive("integer")});
}

Argument Argument::NonNegativeInteger(int& target) {
  return Integer([&target](int v) { target = v; }, "a non-negative integer.",
                 {NonNegative("integer")});
}

Argument Argument::PositiveReal(double& target) {
  return Real([&target](double v) { target = v; }, "a positive real number.",
              {Positive("real number")});
}

Argument Argument::NonNegativeReal(double& target) {
  return Real([&target](double v) { target = v; }, "a non-negative real number.",
              {NonNegative("real number")});
}

// The list is lowered here and the typed word in Read, which makes the match independent of case.
// The setter gets the zero-based position: with the words "On" and "Off", a typed "OFF" gives 1.
// Reordering a list therefore changes the numbers its target receives.
Argument Argument::Word(std::initializer_list<const char*> words, const std::string& expected,
                        std::function<void(int)> set) {
  Argument a;
  a.kind = kWord;
  a.malformed = expected;
  for (const char* w : words) a.words.push_back(Parser::ToLowerCase(w));
  a.set = [set](const Value& v) { set(v.word); };
  return a;
}

Argument Argument::Word(std::initializer_list<const char*> words, const std::string& expected,
                        int& target) {
  return Word(words, expected, [&target](int i) { target = i; });
}

Argument Argument::Line(std::function<void(const std::vector<std::string>&)> read) {
  Argument a;
  a.kind = kLine;
  a.set = [read](const Value& v) { read(v.line); };
  return a;
}

// Works on a copy, so it can be chained onto a ready-made argument inside a table row and leaves
// the original as it was.
Argument Argument::WithCountMessage(const std::string& format) const {
  Argument a = *this;
  a.count_message = format;
  return a;
}

Argument Argument::WithRefusal(const std::string& format) const {
  Argument a = *this;
  a.refusal = format;
  return a;
}

// A NaN fails every comparison, so each limit refuses it.
Argument::Limit Argument::Positive(const char* what) {
  return Limit{[](double v) { return v > 0.0; }, std::string("a positive ") + what + "."};
}

Argument::Limit Argument::NonNegative(const char* what) {
  return Limit{[](double v) { return v >= 0.0; }, std::string("a non-negative ") + what + "."};
}

Argument::Limit Argument::AtLeast(double low, const std::string& expected) {
  return Limit{[low](double v) { return v >= low; }, expected};
}

Argument::Limit Argument::Between(double low, double high, const std::string& expected) {
  return Limit{[low, high](double v) { return v >= low && v <= high; }, expected};
}

// `expected` stays empty because a non-empty `refusal` replaces the standard sentence altogether.
Argument::Limit Argument::Refusal(std::function<bool(double)> accepts, const std::string& format) {
  return Limit{std::move(accepts), "", format};
}

BlockKeywords::BlockKeywords(std::string block, std::vector<Row> rows, Fallback fallback)
    : block_(std::move(block)), rows_(std::move(rows)), fallback_(std::move(fallback)) {}

// Takes each line through the same steps: split, find the row, check the word count, parse by
// kind, test the limits, call the setter. Lines are applied in order, so setters of earlier lines
// have already run when a later one is refused, and a row's `when` sees the state they left. The
// code after each ErrorTerminate relies on it not returning; `row`, for one, is dereferenced
// without another check.
void BlockKeywords::Read(const std::vector<std::string>& lines, const char* path, int line,
                         const char* function) const {
  std::vector<std::string> w;
  for (const std::string& text : lines) {
    Parser::SplitSentence(text, w);
    if (w.empty()) continue;
    const std::string key = Parser::ToLowerCase(w[0]);
    const Row* row = nullptr;
    // The loop does not stop at a match, so among rows with the same keyword the last one whose
    // condition holds wins. The typed keyword is lowered but the row's is not, so a row spelled
    // with capitals would never match.
    for (const Row& r : rows_)
      if (r.keyword == key && (!r.when || r.when())) row = &r;
    // The fallback sees only lines that no row took, including those whose row is switched off by
    // its condition. Returning true means it has dealt with the line.
    if (!row && fallback_ && fallback_(w)) continue;
    if (!row)
      RunStatus::ErrorTerminate("Unknown keyword in \"%s\": \"%s\". (in %s at line %d, %s)",
                                block_.c_str(), w[0].c_str(), path, line, function);
    const Argument& a = row->argument;
    // Comes before the count check, since these rows accept any number of words and check them on
    // their own.
    if (a.kind == Argument::kLine) {
      a.set(Argument::Value{w[0], 0, 0.0, 0, w});
      continue;
    }
    const bool none = a.kind == Argument::kNone;
    // The keyword itself counts as a word: one for a switch, two for the other kinds.
    if (w.size() != (none ? 1u : 2u)) {
      // The message becomes part of a printf format, so a block's own count message must hold
      // exactly one "%s", for the keyword, ahead of the location placeholders added here.
      const std::string format =
          (a.count_message.empty() ? none ? "There should not be arguments for \"%s\"."
                                          : "There should be one argument for \"%s\"."
                                   : a.count_message) +
          " (in %s at line %d, %s)";
      RunStatus::ErrorTerminate(format.c_str(), w[0].c_str(), path, line, function);
    }
    if (none) {
      a.set(Argument::Value{w[0], 0, 0.0, 0, w});
      continue;
    }
    // The block's own refusal is expanded first and then passed as an argument to "%s", so a
    // percent sign typed by the user is not read as a format.
    auto refuse = [&](const std::string& expected, const std::string& refusal) {
      if (!refusal.empty())
        RunStatus::ErrorTerminate("%s (in %s at line %d, %s)",
                                  Format(refusal.c_str(), w[1].c_str(), w[0].c_str()).c_str(),
                                  path, line, function);
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be %s (in %s at line %d, %s)",
          w[1].c_str(), w[0].c_str(), expected.c_str(), path, line, function);
    };
    // Value refers to the words in w, which the next line overwrites; a setter that keeps the text
    // has to copy it. The word position starts at -1 to mark that nothing matched.
    Argument::Value value{w[1], 0, 0.0, -1, w};
    double number = 0.0;
    if (a.kind == Argument::kInteger) {
      if (!Parser::ParseInteger(w[1], value.integer)) refuse(a.malformed, a.refusal);
      number = value.integer;
    } else if (a.kind == Argument::kReal) {
      if (!Parser::ParseRealNumber(w[1], value.real)) refuse(a.malformed, a.refusal);
      number = value.real;
    } else if (a.kind == Argument::kWord) {
      const std::string word = Parser::ToLowerCase(w[1]);
      for (std::size_t i = 0; i < a.words.size(); ++i)
        if (a.words[i] == word) value.word = static_cast<int>(i);
      if (value.word < 0) refuse(a.malformed, a.refusal);
    }
    // With PositiveReal, a typed "0" parses to 0.0, fails v > 0.0 and is refused as "It should be
    // a positive real number." Integers are compared as doubles, which hold every 32-bit int
    // exactly.
    for (const Argument::Limit& limit : a.limits)
      if (!limit.accepts(number)) refuse(limit.expected, limit.refusal);
    // Reached only when all checks have passed, so a refused argument never gets to its target.
    a.set(value);
  }
}

}  // namespace vexalo
