// The reader of an input block's keyword lines against the block's table of keywords: each row
// names a keyword, the argument it takes (none, a text, an integer, a real number or one word of a
// list), the limits of that argument with the text the refusal gives, and where the value goes.
// Keywords are matched in any case; a later line of the same keyword overrides an earlier one.
// A row may hold only while a condition of the block's state does (a keyword of one sampling
// mode), and a line no row takes may go to the block's fallback (keywords named by a prefix).
// Every refusal ends the run with the block's message and the caller's location suffix.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "system/SourceLocation.h"

namespace vexalo {

class BlockKeywords {
 public:
  // The argument of one keyword: its kind, its checks and its target.
  struct Argument {
    enum Kind { kNone, kText, kInteger, kReal, kWord, kLine };
    // A limit on a number: `accepts` tells whether the value is allowed, `expected` ends the
    // refusal's "It should be " sentence; with `refusal` set, that format (its "%s" the
    // argument, then the keyword) is the whole refusal instead.
    struct Limit {
      Limit(std::function<bool(double)> accepts, std::string expected, std::string refusal = "")
          : accepts(std::move(accepts)),
            expected(std::move(expected)),
            refusal(std::move(refusal)) {}
      std::function<bool(double)> accepts;
      std::string expected;
      std::string refusal;
    };
    // The value handed to the target: the argument as typed, and, by kind, the number or the
    // position of the word in the list.
    struct Value {
      const std::string& text;
      int integer;
      double real;
      int word;
      const std::vector<std::string>& line;  // the line's words, the keyword as typed first
    };

    Kind kind = kNone;
    std::string malformed;           // the "It should be " ending when the argument does not parse
    std::vector<Limit> limits;       // checked in order after parsing
    std::vector<std::string> words;  // kWord: the accepted words, lower case
    std::function<void(const Value&)> set;
    // The refusal of a wrong argument count, a format with the keyword's "%s", where a block
    // words it otherwise than "There should be one argument for ..." or, without arguments,
    // "There should not be arguments for ...".
    std::string count_message;
    // The whole refusal of a malformed argument or unknown word, a format whose "%s" are the
    // argument, then the keyword, where a block words it otherwise than "Invalid argument ...".
    std::string refusal;

    // This argument with the block's own count message.
    Argument WithCountMessage(const std::string& format) const;
    // This argument with the block's own refusal of a malformed argument or unknown word.
    Argument WithRefusal(const std::string& format) const;

    // The count message of the blocks that word a switch's refusal so.
    static constexpr const char* kNoArguments = "There should be no arguments for \"%s\".";

    // Ready-made arguments for the common kinds.
    static Argument None(std::function<void()> set);
    static Argument Flag(bool& target);         // no argument; sets `target` to true
    static Argument Text(std::string& target);  // the argument as typed
    static Argument Text(std::function<void(const std::string&)> set);
    static Argument Integer(std::function<void(int)> set, const std::string& malformed,
                            std::vector<Limit> limits = {});
    static Argument Real(std::function<void(double)> set, const std::string& malformed,
                         std::vector<Limit> limits = {});
    static Argument Integer(int& target);             // "an integer."
    static Argument Real(double& target);             // "a real number."
    static Argument PositiveInteger(int& target);     // "a positive integer."
    static Argument NonNegativeInteger(int& target);  // "a non-negative integer."
    static Argument PositiveReal(double& target);     // "a positive real number."
    static Argument NonNegativeReal(double& target);  // "a non-negative real number."
    // One of `words` (matched in any case); `set` receives its position in the list, and
    // `expected` ends the refusal of any other word.
    static Argument Word(std::initializer_list<const char*> words, const std::string& expected,
                         std::function<void(int)> set);
    static Argument Word(std::initializer_list<const char*> words, const std::string& expected,
                         int& target);  // the position of the word
    // Any number of arguments: `read` gets the line's words (the keyword first) and checks their
    // count and values itself, for the lists of atoms, ranges and orbitals.
    static Argument Line(std::function<void(const std::vector<std::string>&)> read);

    // Limits with their usual texts.
    static Limit Positive(const char* what);     // "a positive <what>."
    static Limit NonNegative(const char* what);  // "a non-negative <what>."
    // At least `low`, or within [low, high] (inclusive), with the refusal's own text.
    static Limit AtLeast(double low, const std::string& expected);
    static Limit Between(double low, double high, const std::string& expected);
    // A limit whose refusal is the block's own whole message (a format as `refusal`).
    static Limit Refusal(std::function<bool(double)> accepts, const std::string& format);
  };

  struct Row {
    Row(std::string keyword, Argument argument, std::function<bool()> when = nullptr)
        : keyword(std::move(keyword)), argument(std::move(argument)), when(std::move(when)) {}
    std::string keyword;  // lower case
    Argument argument;
    std::function<bool()> when;  // if set, the row holds only while this is true
  };

  // Gets the words of a line whose keyword no row takes (the keyword as typed first); false
  // leaves the keyword unknown.
  using Fallback = std::function<bool(const std::vector<std::string>&)>;

  // `block` is the block's name as the messages quote it.
  BlockKeywords(std::string block, std::vector<Row> rows, Fallback fallback = nullptr);

  // Reads the block's lines; `path`, `line` and `function` fill the refusals' location suffix
  // (pass VEXALO_WHERE of the block reader).
  void Read(const std::vector<std::string>& lines, const char* path, int line,
            const char* function) const;

 private:
  std::string block_;
  std::vector<Row> rows_;
  Fallback fallback_;
};

}  // namespace vexalo
