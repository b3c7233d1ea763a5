// Block "fepdualtop": the atoms of the two alchemical blocks, the lambda schedules, the soft-core
// shifts, the window range and the switches of the scheme.
#include "charmm/FepDualtop.h"
#include "system/BlockKeywords.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

using Words = std::vector<std::string>;

// The tail is pasted into the format string, so it must not contain a percent sign. The first two
// placeholders take the offending argument w[k] and the keyword w[0]. Being noreturn, it lets the
// callers go on without a return or an else.
[[noreturn]] void Invalid(const Words& w, size_t k, const char* tail) {
  std::string format = std::string("Invalid argument \"%s\" for \"%s\". ") + tail +
                       " (in %s at line %d, %s)";
  RunStatus::ErrorTerminate(format.c_str(), w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
}

void AtLeastOneArgument(const Words& w) {
  if (w.size() < 2)
    RunStatus::ErrorTerminate(
        "There should be at least one argument for \"%s\". (in %s at line %d, %s)", w[0].c_str(),
        VEXALO_WHERE);
}

// The ranges are kept as read: the atom count that bounds them is known only when the system
// is built, and a mistyped range must not be expanded before it is checked.
void AppendRanges(const Words& w, std::vector<std::pair<int, int>>& block) {
  AtLeastOneArgument(w);
  // Counting starts at 1 because w[0] is the keyword itself.
  for (size_t k = 1; k < w.size(); ++k) {
    std::pair<int, int> range;
    if (!Parser::ParseNumberRange(w[k], range))
      Invalid(w, k, "It should be \"1-6\" or \"8\".");
    // CountAtoms and ExpandBlocks rely on this order: a reversed range would count as zero or
    // negative and expand to nothing.
    if (range.first > range.second)
      Invalid(w, k, "The first number should not be greater the second one.");
    // Appends, so one line may name several ranges and ranges already in the block are kept.
    block.push_back(range);
  }
}

// A lambda is a fraction of an interaction: 0 leaves it, 1 switches it fully.
std::vector<double> LambdaList(const Words& w) {
  AtLeastOneArgument(w);
  std::vector<double> values;
  for (size_t k = 1; k < w.size(); ++k) {
    double v = 0.0;
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // as well; 0 itself passes.
    if (!Parser::ParseRealNumber(w[k], v) || !(v >= 0.0)) Invalid(w, k, "It should be positive");
    if (!(v <= 1.0)) Invalid(w, k, "It should be at most 1.");
    values.push_back(v);
  }
  return values;
}

}  // namespace

// Builds a table that ties each keyword to a check and to the member it fills, then lets it read
// the block. The handlers hold references to members of this object, and the table lives only for
// this call.
void FepDualtop::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  // The same text serves for an argument that is no integer and for one below the limit; with
  // lowest 2 it reads "at least 2.".
  auto at_least = [](int& target, int lowest) {
    const std::string expected = Format("at least %d.", lowest);
    return A::Integer([&target](int v) { target = v; }, expected, {A::AtLeast(lowest, expected)});
  };
  auto ranges = [](std::vector<std::pair<int, int>>& block) {
    return A::Line([&block](const Words& w) { AppendRanges(w, block); });
  };
  auto lambdas = [](std::vector<double>& list) {
    // Assigns the whole list instead of appending to it, unlike the range handler above.
    return A::Line([&list](const Words& w) { list = LambdaList(w); });
  };
  // The soft-core shifts may be 0, which switches the shift off.
  auto shift = [](double& target) {
    return A::Real([&target](double v) { target = v; }, "a positive real number.",
                   {A::AtLeast(0.0, "a positive real number.")});
  };
  const BlockKeywords keywords(
      "fepdualtop",
      {{"singletopology", A::Flag(singletopology).WithCountMessage(A::kNoArguments)},
       {"block1", ranges(block1_ranges)},
       {"block2", ranges(block2_ranges)},
       {"fep_scheme", A::Word({"ei", "pi"},
                              "\"ei\" (energy interpolation) or \"pi\" (parameter "
                              "interpolation).",
                              [this](int w) { fep_scheme = w == 0 ? "ei" : "pi"; })},
       {"neglect_steps", at_least(neglect_steps, 0)},
       {"num_lambda_windows", at_least(num_lambda_windows, 1)},
       {"start_window", at_least(start_window, 1)},
       {"end_window", at_least(end_window, 1)},
       {"fepout_freq", at_least(fepout_freq, 1)},
       {"col_coupledstartwindow", at_least(col_coupledstartwindow, 2)},
       {"annihilation", A::Flag(annihilation).WithCountMessage(A::kNoArguments)},
       {"nointradecouple", A::Flag(nointradecouple).WithCountMessage(A::kNoArguments)},
       {"lj_lambda_go", lambdas(lj_lambda_go)},
       {"lj_lambda_in", lambdas(lj_lambda_in)},
       {"col_lambda_go", lambdas(col_lambda_go)},
       {"col_lambda_in", lambdas(col_lambda_in)},
       {"alpha_soft", shift(alpha_soft)},
       {"beta_soft", shift(beta_soft)}});
  keywords.Read(lines, VEXALO_WHERE);
}

// Both ends of a range count: (1,6) and (8,8) give 6 + 1 = 7. The ranges may not have been checked
// against the system yet, so the sum is widened before subtracting; 0 to 2147483647 would overflow
// an int.
long long FepDualtop::CountAtoms(const std::vector<std::pair<int, int>>& ranges) {
  long long n = 0;
  for (const auto& r : ranges) n += static_cast<long long>(r.second) - r.first + 1;
  return n;
}

// Turns the stored ranges into the atom lists block1 and block2. The ends of every range in both
// blocks are checked first, so no list is touched and no huge range is walked until all are known
// to fit. Checking the ends is enough because AppendRanges has ensured that first does not exceed
// second.
void FepDualtop::ExpandBlocks(int num_atoms) {
  const std::vector<std::pair<int, int>>* ranges[2] = {&block1_ranges, &block2_ranges};
  const char* names[2] = {"block1", "block2"};
  for (int b = 0; b < 2; ++b)
    for (const auto& r : *ranges[b])
      for (int end : {r.first, r.second})
        if (end < 1 || end > num_atoms)
          RunStatus::ErrorTerminate(
              "Invalid atom index \"%d\" in \"%s\" of \"fepdualtop\": it should be between 1 "
              "and %d. (in %s at line %d, %s)",
              end, names[b], num_atoms, VEXALO_WHERE);
  // Each atom belongs to at most one block, and is named there once.
  std::vector<int> owner(static_cast<size_t>(num_atoms), -1);
  std::vector<int>* lists[2] = {&block1, &block2};
  for (int b = 0; b < 2; ++b) {
    // Starting from empty lists makes a repeated call give the same result instead of doubling the
    // atoms.
    lists[b]->clear();
    for (const auto& r : *ranges[b])
      for (int a = r.first; a <= r.second; ++a) {
        // Atom numbers start at 1 and the owner table at 0. An entry is -1 while the atom is free,
        // then 0 for block1 or 1 for block2.
        int& o = owner[static_cast<size_t>(a - 1)];
        // Must come before the test for any owner, which would also match the atom's own block.
        // With block1 given as 1-6 and 4-8, atom 4 already has owner 0 while b is 0, and the run
        // stops here.
        if (o == b)
          RunStatus::ErrorTerminate(
              "Atom %d is named more than once in \"%s\" of \"fepdualtop\". (in %s at line %d, "
              "%s)",
              a, names[b], VEXALO_WHERE);
        // Reached only with b = 1 and owner 0: if block1 is 1-6 and block2 is 6-9, atom 6 stops
        // the run here.
        if (o >= 0)
          RunStatus::ErrorTerminate(
              "Atom %d is in both \"block1\" and \"block2\" of \"fepdualtop\": an atom is either "
              "switched off or switched on. (in %s at line %d, %s)",
              a, VEXALO_WHERE);
        o = b;
        // The lists keep numbers starting at 1, in the order the ranges were given, so they are
        // not necessarily sorted.
        lists[b]->push_back(a);
      }
  }
}

}  // namespace vexalo
