// Text operations shared by every reader: case, trimming, words, whole-string number parsers,
// and the reader of the block structure of input files.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexalo {

class Parser {
 public:
  static const std::string BlockEndKeyword;  // "end"

  struct Result {
    // Lines outside blocks with two or more words: first word (lower case) -> following words.
    std::map<std::string, std::vector<std::string>> lines;
    // Blocks: name (lower case) -> lines in file order.
    std::map<std::string, std::vector<std::string>> blocks;
  };

  static std::string ToLowerCase(const std::string& s);
  static std::string ToUpperCase(const std::string& s);
  // Cuts s before its first c, then strips " \n\r\t" from both ends.
  static std::string Trim(char c, const std::string& s);
  // Trims every line, drops the empty ones and joins the rest with line feeds.
  static std::string Regularize(char c, const std::string& text);
  static void SplitSentence(const std::string& line, std::vector<std::string>& words);
  static bool ParseInteger(const std::string& s, int& value);
  static bool ParseRealNumber(const std::string& s, double& value);
  static bool ParseNumberRange(const std::string& s, std::pair<int, int>& range);
  // Largest magnitude of a number in a range of atoms, orbitals or residues that the option
  // parsers expand into index lists: it bounds the list (40 MB) before the rest of the input
  // (the molecule, the basis, the topology) is known to check the numbers against.
  static constexpr int MaxRangeNumber = 10000000;
  static bool ParseNumberList(const std::string& s, std::vector<int>& list);
  // Appends the 0-based indices of one range word ("a-b" or "a", 1-based) of keyword `key` in
  // block `block` to `out`; stops on a malformed or reversed range and on one that would take
  // the list past MaxRangeNumber numbers.
  static void AppendIndexRange(const std::string& word, const std::string& key,
                               const std::string& block, std::vector<int>& out);
  // The alpha and beta index lists of an orbital line, from words[first] on, split by one ":".
  static void ReadSpinIndexLists(const std::vector<std::string>& words, size_t first,
                                 const std::string& block, std::vector<int>& alpha,
                                 std::vector<int>& beta);
  static bool Analyze(const std::string& text, Result& result, std::string& error);
};

}  // namespace vexalo
