// A molecule: element symbols, atomic numbers, element records and Cartesian coordinates in
// Angstrom and Bohr of its atoms, with the electron counts of the neutral structure.
#pragma once

#include <string>
#include <vector>

#include "chem/PeriodicTable.h"
#include "chem/Vec3D.h"

namespace vexalo {

class Molecule {
 public:
  std::string filename;
  int numAtoms = 0;
  std::vector<std::string> symbols;
  std::vector<Vec3D> crtCoordsAngstrom;
  std::vector<Vec3D> crtCoordsBohr;
  std::vector<int> charges;
  std::vector<PeriodicTable::ElementInformation> elementInformation;
  int numElectrons = 0;
  int numCoreElectrons = 0;
  int numValenceElectrons = 0;

  Molecule() {}
  ~Molecule() {}

  const std::string& GetFilename() const { return filename; }
  int GetNumAtoms() const { return numAtoms; }
  const std::vector<std::string>& GetSymbols() const { return symbols; }
  const std::vector<int>& GetCharges() const { return charges; }
  const std::vector<Vec3D>& GetCRTcoordsAngstrom() const { return crtCoordsAngstrom; }
  const std::vector<Vec3D>& GetCRTcoordsBohr() const { return crtCoordsBohr; }
  const std::vector<PeriodicTable::ElementInformation>& GetElementInformation() const {
    return elementInformation;
  }
  int GetNumElectrons() const { return numElectrons; }
  int GetNumCoreElectrons() const { return numCoreElectrons; }
  int GetNumValenceElectrons() const { return numValenceElectrons; }

  void SetFilename(const std::string& name) { filename = name; }
  // Replaces all coordinates (Angstrom); the Bohr set is recomputed from them.
  void SetCRTcoordsAngstrom(const std::vector<Vec3D>& coords);
  // Turns atom `index` (0-based) into the element of atomic number `charge` at a new position.
  void ReplaceAtom(int index, int charge, const Vec3D& positionAngstrom);

  // A "mol"-type block: one line of one word names a file (.xyz or .pdb), anything else is read
  // as inline atom lines.
  void Load(const std::vector<std::string>& lines);
  // One atom per line: symbol, then x, y, z in Angstrom.
  void LoadFromXYZStrings(const std::vector<std::string>& lines);
  void LoadFromXYZFile(const std::string& path);
  void LoadFromPDBFile(const std::string& path);

  // Prints the source name and the atom table (only the atom count when above printLimit).
  void Print(int printLimit) const;
  // Writes one XYZ frame: the molecule's symbols with one vector of `values` per atom, appended
  // to the file or replacing it as a whole (a run stopped meanwhile keeps the previous file).
  void ExportPropertiesInXYZ(const Vec3D* values, const char* comment, bool append,
                             const char* path) const;
};

}  // namespace vexalo
