// Block "fepdualtop": the atoms of the two alchemical blocks, the lambda schedules, the soft-core
// shifts, the window range and the switches of the scheme.
#include "charmm/FepDualtop.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

using Words = std::vector<std::string>;

[[noreturn]] void Invalid(const Words& w, size_t k, const char* tail) {
  std::string format = std::string("Invalid argument \"%s\" for \"%s\". ") + tail +
                       " (in %s at line %d, %s)";
  RunStatus::ErrorTerminate(format.c_str(), w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
}

void NoArguments(const Words& w) {
  if (w.size() != 1)
    RunStatus::ErrorTerminate("There should be no arguments for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
}

void AtLeastOneArgument(const Words& w) {
  if (w.size() < 2)
    RunStatus::ErrorTerminate(
        "There should be at least one argument for \"%s\". (in %s at line %d, %s)", w[0].c_str(),
        VEXALO_WHERE);
}

void OneArgument(const Words& w) {
  if (w.size() != 2)
    RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
}

int IntegerAtLeast(const Words& w, int lowest, const char* tail) {
  OneArgument(w);
  int v = 0;
  if (!Parser::ParseInteger(w[1], v) || v < lowest) Invalid(w, 1, tail);
  return v;
}

// The ranges are kept as read: the atom count that bounds them is known only when the system
// is built, and a mistyped range must not be expanded before it is checked.
void AppendRanges(const Words& w, std::vector<std::pair<int, int>>& block) {
  AtLeastOneArgument(w);
  for (size_t k = 1; k < w.size(); ++k) {
    std::pair<int, int> range;
    if (!Parser::ParseNumberRange(w[k], range))
      Invalid(w, k, "It should be \"1-6\" or \"8\".");
    if (range.first > range.second)
      Invalid(w, k, "The first number should not be greater the second one.");
    block.push_back(range);
  }
}

// A lambda is a fraction of an interaction: 0 leaves it, 1 switches it fully.
std::vector<double> LambdaList(const Words& w) {
  AtLeastOneArgument(w);
  std::vector<double> values;
  for (size_t k = 1; k < w.size(); ++k) {
    double v = 0.0;
    if (!Parser::ParseRealNumber(w[k], v) || !(v >= 0.0)) Invalid(w, k, "It should be positive");
    if (!(v <= 1.0)) Invalid(w, k, "It should be at most 1.");
    values.push_back(v);
  }
  return values;
}

double SoftShift(const Words& w) {
  OneArgument(w);
  double v = 0.0;
  if (!Parser::ParseRealNumber(w[1], v) || !(v >= 0.0))
    Invalid(w, 1, "It should be a positive real number.");
  return v;
}

}  // namespace

void FepDualtop::Set(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    Words w;
    Parser::SplitSentence(line, w);
    if (w.empty()) continue;
    const std::string key = Parser::ToLowerCase(w[0]);
    if (key == "singletopology") {
      NoArguments(w);
      singletopology = true;
    } else if (key == "block1") {
      AppendRanges(w, block1_ranges);
    } else if (key == "block2") {
      AppendRanges(w, block2_ranges);
    } else if (key == "fep_scheme") {
      OneArgument(w);
      fep_scheme = Parser::ToLowerCase(w[1]);
      if (fep_scheme != "ei" && fep_scheme != "pi")
        Invalid(w, 1, "It should be \"ei\" (energy interpolation) or \"pi\" (parameter "
                      "interpolation).");
    } else if (key == "neglect_steps") {
      neglect_steps = IntegerAtLeast(w, 0, "It should be at least 0.");
    } else if (key == "num_lambda_windows") {
      num_lambda_windows = IntegerAtLeast(w, 1, "It should be at least 1.");
    } else if (key == "start_window") {
      start_window = IntegerAtLeast(w, 1, "It should be at least 1.");
    } else if (key == "end_window") {
      end_window = IntegerAtLeast(w, 1, "It should be at least 1.");
    } else if (key == "fepout_freq") {
      fepout_freq = IntegerAtLeast(w, 1, "It should be at least 1.");
    } else if (key == "col_coupledstartwindow") {
      col_coupledstartwindow = IntegerAtLeast(w, 2, "It should be at least 2.");
    } else if (key == "annihilation") {
      NoArguments(w);
      annihilation = true;
    } else if (key == "nointradecouple") {
      NoArguments(w);
      nointradecouple = true;
    } else if (key == "lj_lambda_go") {
      lj_lambda_go = LambdaList(w);
    } else if (key == "lj_lambda_in") {
      lj_lambda_in = LambdaList(w);
    } else if (key == "col_lambda_go") {
      col_lambda_go = LambdaList(w);
    } else if (key == "col_lambda_in") {
      col_lambda_in = LambdaList(w);
    } else if (key == "alpha_soft") {
      alpha_soft = SoftShift(w);
    } else if (key == "beta_soft") {
      beta_soft = SoftShift(w);
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"fepdualtop\": \"%s\". (in %s at line %d, %s)",
                                w[0].c_str(), VEXALO_WHERE);
    }
  }
}

long long FepDualtop::CountAtoms(const std::vector<std::pair<int, int>>& ranges) {
  long long n = 0;
  for (const auto& r : ranges) n += static_cast<long long>(r.second) - r.first + 1;
  return n;
}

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
    lists[b]->clear();
    for (const auto& r : *ranges[b])
      for (int a = r.first; a <= r.second; ++a) {
        int& o = owner[static_cast<size_t>(a - 1)];
        if (o == b)
          RunStatus::ErrorTerminate(
              "Atom %d is named more than once in \"%s\" of \"fepdualtop\". (in %s at line %d, "
              "%s)",
              a, names[b], VEXALO_WHERE);
        if (o >= 0)
          RunStatus::ErrorTerminate(
              "Atom %d is in both \"block1\" and \"block2\" of \"fepdualtop\": an atom is either "
              "switched off or switched on. (in %s at line %d, %s)",
              a, VEXALO_WHERE);
        o = b;
        lists[b]->push_back(a);
      }
  }
}

}  // namespace vexalo
