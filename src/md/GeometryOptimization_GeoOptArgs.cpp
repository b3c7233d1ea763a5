// Block "opt": search type, limits, thresholds, band settings and constraints.
#include <algorithm>

#include "md/GeometryOptimization.h"
#include "system/BlockKeywords.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Exactly `count` integers, appended as 0-based atom numbers; `message` is the count message.
void Atoms(const std::vector<std::string>& w, size_t count, const char* message,
           std::vector<int>& list) {
  if (w.size() != count + 1) {
    std::string format = std::string(message) + " (in %s at line %d, %s)";
    RunStatus::ErrorTerminate(format.c_str(), w[0].c_str(), VEXALO_WHERE);
  }
  for (size_t k = 1; k < w.size(); ++k) {
    int v = 0;
    if (!Parser::ParseInteger(w[k], v))
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be an integer. (in %s at line %d, %s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    list.push_back(v - 1);
  }
}

// A list of atom ranges, "1-6" or "8", kept as ranges: they are checked against the molecule
// before their atoms are listed.
void AtomRanges(const std::vector<std::string>& w, std::vector<std::pair<int, int>>& ranges) {
  if (w.size() < 2)
    RunStatus::ErrorTerminate(
        "There should be at least one argument for \"%s\". (in %s at line %d, %s)", w[0].c_str(),
        VEXALO_WHERE);
  for (size_t k = 1; k < w.size(); ++k) {
    std::pair<int, int> range;
    if (!Parser::ParseNumberRange(w[k], range))
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, "
          "%s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    if (range.first > range.second)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater the "
          "second one. (in %s at line %d, %s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    ranges.emplace_back(range.first - 1, range.second - 1);
  }
}

}  // namespace

void GeometryOptimization::GeoOptArgs::Set(const std::vector<std::string>& lines) {
  fix_atoms.clear();
  fix_atom_ranges.clear();
  fix_bond.clear();
  fix_angle.clear();
  fix_torsion.clear();
  using A = BlockKeywords::Argument;
  // Constraint lines add to their lists: every line of them counts.
  auto atoms = [](size_t count, const char* message, std::vector<int>& list) {
    return A::Line([count, message, &list](const std::vector<std::string>& w) {
      Atoms(w, count, message, list);
    });
  };
  const BlockKeywords keywords(
      "opt",
      {{"type", A::Word({"min", "neb", "dimer", "qst2", "ts"},
                        "\"Min\", \"QST2\", \"NEB\", \"Dimer\", or \"TS\".", type)},
       {"max_step", A::PositiveInteger(max_step)},
       // Every image costs an energy and a gradient per cycle and a slice of every array of the
       // band and of its optimiser: a count beyond this is never a useful path.
       {"num_images",
        A::Integer([this](int n) { num_images = n; }, "a positive integer.",
                   {A::Positive("integer"),
                    A::Between(1, kMaxImages,
                               Format("a positive integer of at most %d.", kMaxImages))})},
       {"energy_cov", A::PositiveReal(energy_cov)},
       {"grad_cov", A::PositiveReal(grad_cov)},
       {"max_dr", A::PositiveReal(max_dr)},
       {"neb_k", A::PositiveReal(neb_k)},
       {"fix_atoms", A::Line([this](const std::vector<std::string>& w) {
          AtomRanges(w, fix_atom_ranges);
        })},
       {"fix_bond", atoms(2, "There should be 2 argument for \"%s\".", fix_bond)},
       {"fix_angle", atoms(3, "There should be 3 argument for \"%s\".", fix_angle)},
       {"fix_torsion", atoms(4, "There should be 4 arguments for \"%s\".", fix_torsion)}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
