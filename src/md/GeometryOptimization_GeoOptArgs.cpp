// Block "opt": search type, limits, thresholds, band settings and constraints.
#include <algorithm>

#include "md/BlockArguments.h"
#include "md/GeometryOptimization.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

using md_block::OneArgument;
using md_block::PositiveInteger;
using md_block::PositiveReal;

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

}  // namespace

void GeometryOptimization::GeoOptArgs::Set(const std::vector<std::string>& lines) {
  fix_atoms.clear();
  fix_atom_ranges.clear();
  fix_bond.clear();
  fix_angle.clear();
  fix_torsion.clear();
  std::vector<std::string> w;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, w);
    if (w.empty()) continue;
    const std::string key = Parser::ToLowerCase(w[0]);
    if (key == "type") {
      OneArgument(w);
      const std::string value = Parser::ToLowerCase(w[1]);
      if (value == "min")
        type = 0;
      else if (value == "neb")
        type = 1;
      else if (value == "dimer")
        type = 2;
      else if (value == "qst2")
        type = 3;
      else if (value == "ts")
        type = 4;
      else
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"Min\", \"QST2\", \"NEB\", "
            "\"Dimer\", or \"TS\". (in %s at line %d, %s)",
            w[1].c_str(), w[0].c_str(), VEXALO_WHERE);
    } else if (key == "max_step") {
      max_step = PositiveInteger(w);
    } else if (key == "num_images") {
      num_images = PositiveInteger(w);
      // Every image costs an energy and a gradient per cycle and a slice of every array of the
      // band and of its optimiser: a count beyond this is never a useful path.
      if (num_images > kMaxImages)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a positive integer of at most %d. "
            "(in %s at line %d, %s)",
            w[1].c_str(), w[0].c_str(), kMaxImages, VEXALO_WHERE);
    } else if (key == "energy_cov") {
      energy_cov = PositiveReal(w);
    } else if (key == "grad_cov") {
      grad_cov = PositiveReal(w);
    } else if (key == "max_dr") {
      max_dr = PositiveReal(w);
    } else if (key == "neb_k") {
      neb_k = PositiveReal(w);
    } else if (key == "fix_atoms") {
      if (w.size() < 2)
        RunStatus::ErrorTerminate(
            "There should be at least one argument for \"%s\". (in %s at line %d, %s)",
            w[0].c_str(), VEXALO_WHERE);
      for (size_t k = 1; k < w.size(); ++k) {
        std::pair<int, int> range;
        if (!Parser::ParseNumberRange(w[k], range))
          RunStatus::ErrorTerminate(
              "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, %s)",
              w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
        if (range.first > range.second)
          RunStatus::ErrorTerminate(
              "Invalid argument \"%s\" for \"%s\". The first number should not be greater the "
              "second one. (in %s at line %d, %s)",
              w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
        // Kept as a range: it is checked against the molecule before its atoms are listed.
        fix_atom_ranges.emplace_back(range.first - 1, range.second - 1);
      }
    } else if (key == "fix_bond") {
      Atoms(w, 2, "There should be 2 argument for \"%s\".", fix_bond);
    } else if (key == "fix_angle") {
      Atoms(w, 3, "There should be 3 argument for \"%s\".", fix_angle);
    } else if (key == "fix_torsion") {
      Atoms(w, 4, "There should be 4 arguments for \"%s\".", fix_torsion);
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"opt\": \"%s\". (in %s at line %d, %s)",
                                w[0].c_str(), VEXALO_WHERE);
    }
  }
}

}  // namespace vexalo
