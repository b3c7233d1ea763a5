// The pseudopotentials of one molecule, one per atom that has one, sorted by atom index, with
// the total core electrons they replace.
#pragma once

#include <string>
#include <vector>

#include "basis/PseudoPotential.h"
#include "chem/Vec3D.h"

namespace vexalo {

class Molecule;

class PseudoPotentialData {
 public:
  static const std::string InternalPseudoPotentialPath;  // "pseudopotential/"
  static const std::string PseudopotentialEndKeyWord;    // "****"

  PseudoPotentialData() {}

  void Build(Molecule const& molecule, std::vector<std::string> const& lines);
  // The same for atoms given by their element symbols and Bohr positions.
  void Build(std::vector<std::string> const& symbols, std::vector<Vec3D> const& coordsBohr,
             std::vector<std::string> const& lines);
  void BuildFromFile(std::string const& name);
  void BuildFromExplicitDefinition(std::string const& text);

  const std::vector<PseudoPotential>& GetPseudoPotentials() const { return pseudoPotentials; }
  int GetTotalNumCoreElectrons() const { return totalNumCoreElectrons; }
  int GetMaxL() const { return maxL; }

 private:
  const Molecule* molecule = nullptr;
  std::vector<std::string> atomSymbols;
  std::vector<Vec3D> atomCoordsBohr;
  std::vector<PseudoPotential> pseudoPotentials;
  int totalNumCoreElectrons = 0;
  int maxL = -1;
};

}  // namespace vexalo
