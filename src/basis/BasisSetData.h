// The basis set of one molecule: contracted shells in input order, the general-contraction
// blocks that group them, counts and extremes, and the tables that map shells, blocks and atoms
// to basis-function indices (Cartesian and spherical).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "basis/ContractedGaussianBasisBlock.h"
#include "basis/ContractedGaussianBasisShell.h"
#include "chem/Vec3D.h"

namespace vexalo {

class Molecule;
class GTOPairData;

class BasisSetData {
 public:
  enum AngularType { Cartesian = 0, Spherical = 1 };

  static const std::string BasisSetElementListKeyWord;  // "element"
  static const std::string BasisSetEndKeyWord;          // "****"
  static const std::string InternalBasisSetPath;        // "basis/"

  BasisSetData() {}

  // Builds everything from the lines of a basis option for the molecule.
  void Build(const Molecule& molecule, const std::vector<std::string>& lines);
  // The same for atoms given by their element symbols and Bohr positions.
  void Build(const std::vector<std::string>& symbols, const std::vector<Vec3D>& coordsBohr,
             const std::vector<std::string>& lines);

  int GetNumContractedGaussianShells() const { return numContractedShells; }
  int GetNumContractedCRTGTOs() const { return numContractedCRT; }
  int GetNumContractedSphGTOs() const { return numContractedSph; }
  int GetNumPrimitiveGaussianShells() const { return numPrimitiveShells; }
  int GetNumPrimitiveGaussianShellsAsSegment() const { return numPrimitiveShellsAsSegment; }
  int GetNumPrimitiveCRTGTOs() const { return numPrimitiveCRT; }
  int GetNumPrimitiveCRTGTOsAsSegment() const { return numPrimitiveCRTAsSegment; }
  int GetNumPrimitiveSphGTOs() const { return numPrimitiveSph; }
  int GetMaxL() const { return maxL; }
  int GetMaxK() const { return maxK; }
  int GetMaxB() const { return maxB; }
  double GetMaxExp() const { return maxExp; }
  double GetMinExp() const { return minExp; }
  int GetNumContractedGaussianBlocks() const { return numBlocks; }
  int GetNumUnitContractedGaussianBlocks() const { return numUnitBlocks; }
  const std::vector<std::vector<int>>& GetContractedGaussianBlockIndices() const {
    return blockIndices;
  }
  const std::vector<ContractedGaussianBasisShell>& GetContractedGaussianShells() const {
    return shells;
  }
  const std::vector<ContractedGaussianBasisBlock>& GetContractedGaussianBlocks() const {
    return blocks;
  }
  const std::vector<int>& GetOneShellIndexTable(int i, AngularType t) const {
    return t == Spherical ? shellSphIndexTables[i] : shellCRTIndexTables[i];
  }
  const std::vector<int>& GetOneBlockIndexTable(int i, AngularType t) const {
    return t == Spherical ? blockSphIndexTables[i] : blockCRTIndexTables[i];
  }
  int GetSelectedAtomCRTBasisIdx(int n) const;
  int GetSelectedAtomSphBasisIdx(int n) const;

  // Index tables of the pair of blocks i and j (A the block of larger l, block i on equal l).
  void BuildTwoIndexTables(int i, int j, GTOPairData& pair) const;

  void PrintShells() const;
  void PrintBlocks() const;

  // Reading of the basis text (one atom's section, the library files).
  void BuildFromFile(const std::string& name);
  void BuildFromElementList(const std::vector<std::string>& lines);
  void ExtractElementInformation(const std::string& symbol, const std::string& text,
                                 std::string& section) const;
  void BuildForAtom(int atom, const std::string& text);
  void BuildShells(int atom, const std::string& text);

 private:
  static std::string ReadLibraryFile(const std::string& name);
  void FormBasisSetInformation();
  void BuildContractedBlocks();
  void BuildOneShellIndexTables();
  void BuildOneBlockIndexTables();
  void BuildAtomsBasisIndexTables();

  const Molecule* molecule = nullptr;
  // The atoms of the last Build: symbols as the molecule spells them, positions in Bohr.
  std::vector<std::string> atomSymbols;
  std::vector<Vec3D> atomCoordsBohr;

  std::vector<ContractedGaussianBasisShell> shells;
  std::vector<std::vector<int>> blockIndices;
  std::vector<ContractedGaussianBasisBlock> blocks;
  int numContractedShells = 0;
  int numContractedCRT = 0;
  int numContractedSph = 0;
  int numPrimitiveShells = 0;
  int numPrimitiveShellsAsSegment = 0;
  int numPrimitiveCRT = 0;
  int numPrimitiveCRTAsSegment = 0;
  int numPrimitiveSph = 0;
  int maxL = 0;
  int maxK = 0;
  int maxB = 0;
  double maxExp = 0.0;
  double minExp = 0.0;
  int numBlocks = 0;
  int numUnitBlocks = 0;
  std::vector<std::vector<int>> shellCRTIndexTables;
  std::vector<std::vector<int>> shellSphIndexTables;
  std::vector<std::vector<int>> blockCRTIndexTables;
  std::vector<std::vector<int>> blockSphIndexTables;
  std::vector<int> atomCRTCounts;
  std::vector<int> atomSphCounts;
};

}  // namespace vexalo
