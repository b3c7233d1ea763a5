// The "charmm" block: topology, parameter files, cutoffs, box, electrostatics and zero charges.
#include <algorithm>

#include "charmm/CHARMMPotential.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/Format.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// The longest cutoff and switching distance. The switching function forms the cube of their
// squares, (rc^2 - rs^2)^3, and products of the same size, which overflow from about 2.6e51 on
// (the energies become NaN); the pair search squares the cutoff plus its skin.
constexpr double kMaxDistance = 1e51;
// The longest box edge: the volume, the product of the three edges, and the products of two
// that the lattice's cross products form stay finite below about 5.6e102.
constexpr double kMaxBoxLength = 1e102;

void AtLeastOneArgument(const std::vector<std::string>& w) {
  if (w.size() < 2)
    RunStatus::ErrorTerminate("There should be at least one argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
}

void ThreeArguments(const std::vector<std::string>& w) {
  if (w.size() != 4)
    RunStatus::ErrorTerminate("There should be 3 argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
}

double PositiveReal(const std::string& arg, const std::string& key) {
  double v = 0.0;
  if (!Parser::ParseRealNumber(arg, v) || !(v > 0.0))
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". It should be a positive real number. (in %s at line %d, %s)",
        arg.c_str(), key.c_str(), VEXALO_WHERE);
  return v;
}

// The ending of the refusal of a positive length above `max`.
std::string AtMost(double max) { return Format("a positive real number of at most %g.", max); }

// A cutoff or switching distance: positive and at most kMaxDistance.
BlockKeywords::Argument Distance(double& target) {
  using A = BlockKeywords::Argument;
  return A::Real([&target](double v) { target = v; }, "a positive real number.",
                 {A::Positive("real number"), A::Between(0.0, kMaxDistance, AtMost(kMaxDistance))});
}

// "a-b" or "a" ranges appended as 0-based values; the whole list is then sorted and unique.
void Ranges(const std::vector<std::string>& w, bool residues, std::vector<int>& list) {
  AtLeastOneArgument(w);
  for (size_t k = 1; k < w.size(); ++k) {
    std::pair<int, int> range;
    if (!Parser::ParseNumberRange(w[k], range))
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, %s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    if (range.first > range.second) {
      if (residues)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". The first number should not be greater the second one. (in %s at line %d, %s)",
            w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater than the second one. (in %s at line %d, %s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    }
    if (range.first < -Parser::MaxRangeNumber ||
        range.second > Parser::MaxRangeNumber)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\" in block \"charmm\". Its numbers should be between -%d and %d. (in %s at line %d, %s)",
          w[k].c_str(), w[0].c_str(), Parser::MaxRangeNumber, Parser::MaxRangeNumber, VEXALO_WHERE);
    for (long v = range.first; v <= range.second; ++v) list.push_back(static_cast<int>(v - 1));
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}


// Three positive real numbers, the box edges, each at most kMaxBoxLength.
void ReadBox(const std::vector<std::string>& w, double* lbox) {
  ThreeArguments(w);
  for (int k = 0; k < 3; ++k) {
    lbox[k] = PositiveReal(w[k + 1], w[0]);
    if (!(lbox[k] <= kMaxBoxLength))
      RunStatus::ErrorTerminate("Invalid argument \"%s\" for \"%s\". It should be %s (in %s at line %d, %s)",
                                w[k + 1].c_str(), w[0].c_str(), AtMost(kMaxBoxLength).c_str(),
                                VEXALO_WHERE);
  }
}

// Three positive integers, the PME grid; a size with factors other than 2, 3 and 5 is warned of.
void ReadGrid(const std::vector<std::string>& w, int* pmek) {
  ThreeArguments(w);
  int values[3];
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    if (!Parser::ParseInteger(w[k + 1], v) || v <= 0)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be a positive integer. (in %s at line %d, %s)",
          w[k + 1].c_str(), w[0].c_str(), VEXALO_WHERE);
    if (!IsOnlyMultipleOf235(v))
      RunStatus::Warn("The number %d for %s is not recommended.", v, w[0].c_str());
    values[k] = v;
  }
  for (int k = 0; k < 3; ++k) pmek[k] = values[k];
}

}  // namespace

void CHARMMPotential::CHARMMArgs::Set(const std::vector<std::string>& lines) {
  parameters.clear();
  zero_charge_atoms.clear();
  zero_charge_resid.clear();
  using A = BlockKeywords::Argument;
  using Words = std::vector<std::string>;
  const BlockKeywords keywords(
      "charmm",
      {{"topology", A::Text(topology)},
       {"parameters", A::Line([this](const Words& w) {
          AtLeastOneArgument(w);
          parameters.insert(parameters.end(), w.begin() + 1, w.end());
        })},
       {"electrostatic",
        A::Word({"cutoff", "pme"}, "", electrostatic)
            .WithRefusal("Unknown argument \"%s\" for \"%s\": It should be \"Cutoff\" or \"PME\".")},
       {"rcutoff", Distance(rcutoff)},
       {"rswitch", Distance(rswitch)},
       {"scaling14", A::Real(scaling14)},
       {"use_pbc", A::Flag(use_pbc).WithCountMessage(A::kNoArguments)},
       {"lbox", A::Line([this](const Words& w) { ReadBox(w, lbox); })},
       {"pmek", A::Line([this](const Words& w) { ReadGrid(w, pmek); })},
       {"zero_charge_atoms",
        A::Line([this](const Words& w) { Ranges(w, false, zero_charge_atoms); })},
       {"zero_charge_resid",
        A::Line([this](const Words& w) { Ranges(w, true, zero_charge_resid); })}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
