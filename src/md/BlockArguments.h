// The single-argument checks of the keyword lines that the search blocks ("opt", "mecp") share,
// each stopping with the program's usual message.
#pragma once

#include <string>
#include <vector>

#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {
namespace md_block {

// Stops unless the keyword w[0] has exactly one argument.
inline void OneArgument(const std::vector<std::string>& w) {
  if (w.size() != 2)
    RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
}

// The keyword's single argument as a positive integer.
inline int PositiveInteger(const std::vector<std::string>& w) {
  OneArgument(w);
  int v = 0;
  if (!Parser::ParseInteger(w[1], v) || v <= 0)
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". It should be a positive integer. (in %s at line %d, %s)",
        w[1].c_str(), w[0].c_str(), VEXALO_WHERE);
  return v;
}

// The keyword's single argument as a positive real number.
inline double PositiveReal(const std::vector<std::string>& w) {
  OneArgument(w);
  double v = 0.0;
  if (!Parser::ParseRealNumber(w[1], v) || !(v > 0.0))
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". It should be a positive real number. (in %s at line "
        "%d, %s)",
        w[1].c_str(), w[0].c_str(), VEXALO_WHERE);
  return v;
}

}  // namespace md_block
}  // namespace vexalo
