// The "msdft" block: excitation lists, NeNo sets, MS-EDA lists and files, the reference state,
// the orbital re-ordering and the optimisation switch.
#include <utility>

#include "msdft/MSDFT.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

// Zero stands for the first word of the matching keyword, "low_spin" and "tso", so the word lists
// in Set must keep their order. The excitation lists start empty, and DO_MSDFT picks the driver by
// which of them are still empty.
MSDFT::MSDFTArgs::MSDFTArgs() : reference(0), optimization(0) {}

// Ranges are expanded into single orbitals and appended, so repeated lines accumulate: "single_ex
// 4-5 : 6" adds 3 and 4 to `first` and 5 to `second`. `key` points into `words`, which is a copy
// owned by this call and stays unchanged throughout it.
void MSDFT::MSDFTArgs::ParseList(std::vector<std::string> words, std::vector<int>& first,
                                 std::vector<int>& second) {
  const char* key = words[0].c_str();
  // Four words are the keyword, one range, the colon and another range. The colon has to be a word
  // of its own to be recognised below.
  if (words.size() < 4)
    RunStatus::ErrorTerminate("There should be at least 4 arguments for \"%s\". (in %s at line %d, %s)",
                              key, VEXALO_WHERE);
  std::vector<int>* current = &first;
  bool colon = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == ":") {
      if (colon)
        RunStatus::ErrorTerminate(
            "There should not be more than 1 colons in for \"%s\". (in %s at line %d, %s)", key,
            VEXALO_WHERE);
      colon = true;
      current = &second;
      continue;
    }
    std::pair<int, int> range;
    // Orbital numbers start at 1; the bound keeps a mistyped range from filling the memory.
    if (!Parser::ParseNumberRange(w, range) || range.first < 1 ||
        range.second > Parser::MaxRangeNumber)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, "
          "%s)",
          w.c_str(), key, VEXALO_WHERE);
    if (range.first > range.second)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater the second "
          "one. (in %s at line %d, %s)",
          w.c_str(), key, VEXALO_WHERE);
    // Input numbers are 1-based and inclusive at both ends; stored ones are 0-based, so "1-6"
    // becomes 0 to 5.
    for (int k = range.first; k <= range.second; ++k) current->push_back(k - 1);
  }
}

void MSDFT::MSDFTArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  // The handlers keep references to the members of this object, so they fill it directly when the
  // lines are read. Unlike `excitation`, this form accepts a line with nothing before the colon.
  auto pair = [](std::vector<int>& first, std::vector<int>& second) {
    return A::Line([&first, &second](const std::vector<std::string>& w) {
      ParseList(w, first, second);
    });
  };
  // An excitation line names the orbitals its electrons leave before the colon: without them
  // it would only add target orbitals to the lines around it.
  auto excitation = [](std::vector<int>& first, std::vector<int>& second) {
    return A::Line([&first, &second](const std::vector<std::string>& w) {
      // The line is parsed into lists of its own first. Appending straight to `first` would hide
      // an empty left side as soon as an earlier line had put orbitals there.
      std::vector<int> from, to;
      ParseList(w, from, to);
      if (from.empty())
        RunStatus::ErrorTerminate(
            "There should be orbitals before the colon for \"%s\". (in %s at line %d, %s)",
            w[0].c_str(), VEXALO_WHERE);
      first.insert(first.end(), from.begin(), from.end());
      second.insert(second.end(), to.begin(), to.end());
    });
  };
  const BlockKeywords keywords(
      "MSDFT",
      {{"single_ex", excitation(single_ex_from, single_ex_to)},
       {"double_ex", excitation(double_ex_from, double_ex_to)},
       {"a_single_ex", pair(a_single_ex_from, a_single_ex_to)},
       {"b_single_ex", pair(b_single_ex_from, b_single_ex_to)},
       {"atob", pair(atob_from, atob_to)},
       {"btoa", pair(btoa_from, btoa_to)},
       {"mo_reorder", A::Line([this](const std::vector<std::string>& w) {
          ParseList(w, mo_reorder_alpha, mo_reorder_beta);
          // Equal lengths are settled here, which lets DO_MSDFT compare one list with the number
          // of orbitals; whether each list is a permutation is also tested there.
          if (mo_reorder_alpha.size() != mo_reorder_beta.size())
            RunStatus::ErrorTerminate(
                "Alpha orbitals number not equal with beta orbitals number for \"%s\". (in %s at "
                "line %d, %s)",
                w[0].c_str(), VEXALO_WHERE);
        })},
       {"neno", A::Line([this](const std::vector<std::string>& w) {
          std::vector<int> core, active;
          ParseList(w, core, active);
          // Every orbital of a set is either core or active, and named once.
          std::vector<int> all = core;
          // Core orbitals come first, so an index below core.size() marks a core entry. For "neno
          // 3 4 : 4 5" the list is {2, 3, 3, 4}; entries 1 and 2 match across that border, and
          // orbital 4 is reported as both core and active.
          all.insert(all.end(), active.begin(), active.end());
          for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = 0; j < i; ++j)
              if (all[i] == all[j])
                RunStatus::ErrorTerminate(
                    j < core.size() && i >= core.size()
                        ? "Invalid argument for \"%s\" in block \"msdft\": orbital %d is both a "
                          "core and an active orbital. (in %s at line %d, %s)"
                        : "Invalid argument for \"%s\" in block \"msdft\": orbital %d is listed "
                          "more than once. (in %s at line %d, %s)",
                    w[0].c_str(), all[i] + 1, VEXALO_WHERE);
          // The two lists grow together, so the same index in both gives the core and active
          // orbitals of one set.
          neno_core.push_back(core);
          neno_active.push_back(active);
        })},
       {"file", A::Line([this](const std::vector<std::string>& w) {
          // The keyword itself counts as a word, hence four. RunMSEDA relies on the order complex,
          // A, B.
          if (w.size() != 4)
            RunStatus::ErrorTerminate(
                "There should be three file names for \"%s\": the wave functions of the complex, "
                "of fragment A and of fragment B. (in %s at line %d, %s)",
                w[0].c_str(), VEXALO_WHERE);
          files.insert(files.end(), w.begin() + 1, w.end());
        })},
       {"reference", A::Word({"low_spin", "high_spin"}, "\"low_spin\" or \"high_spin\".",
                             reference)},
       {"optimization", A::Word({"tso", "none"}, "\"TSO\" or \"NONE\".", optimization)}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
