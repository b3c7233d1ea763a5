// The Schoenflies point group of a molecule within a distance tolerance (Angstrom).
#pragma once

#include <string>

#include "chem/Molecule.h"

namespace vexalo {

class SYVAWrapper {
 public:
  // "Kh" for a single atom; an empty name when the elements found match no point group.
  static void CallSYVA(const Molecule& molecule, double tolerance, std::string& point_group);
};

}  // namespace vexalo
