// Basis set: assembly of shells into blocks, counts and the basis-function index tables.
#include "basis/BasisSetData.h"

#include <algorithm>

#include "basis/GTOPairData.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Turns the basis set option into a list of shells, groups these into blocks of contracted
// functions that share their primitives, and numbers the basis functions. The form of the option
// decides how the shells are read; after that the steps run in a fixed order, since the counts
// need a non-empty shell list, the block tables are joined from the shell tables, and the atom
// counts are the sizes of those same tables. Cartesian and spherical numbering are kept side by
// side throughout. The pair tables and print methods only read this state, so they need a
// completed build.
void BasisSetData::Build(const std::vector<std::string>& symbols,
                         const std::vector<Vec3D>& coordsBohr,
                         const std::vector<std::string>& lines) {
  atomSymbols = symbols;
  atomCoordsBohr = coordsBohr;
  // Emptied first so that a second call on the same object does not mix in the shells of the
  // previous molecule.
  shells.clear();
  blockIndices.clear();
  blocks.clear();

  if (lines.empty())
    RunStatus::ErrorTerminate("The basis set option is empty. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  std::vector<std::string> words;
  const int numAtoms = static_cast<int>(atomSymbols.size());
  // A single line with one word goes to BuildFromFile; a single line with several words is applied
  // unchanged to each atom in turn.
  if (lines.size() == 1) {
    Parser::SplitSentence(lines[0], words);
    if (words.size() == 1) {
      BuildFromFile(words[0]);
    } else {
      for (int i = 0; i < numAtoms; ++i) BuildForAtom(i, lines[0]);
    }
  } else {
    Parser::SplitSentence(lines[0], words);
    // The keyword counts only when it stands alone on the first line; it is then dropped and the
    // remaining lines are passed on.
    if (words.size() == 1 && Parser::ToLowerCase(words[0]) == BasisSetElementListKeyWord) {
      BuildFromElementList(std::vector<std::string>(lines.begin() + 1, lines.end()));
    } else {
      // Without the keyword all lines, the first included, form one text that is applied to every
      // atom; the newline keeps the lines separable.
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      for (int i = 0; i < numAtoms; ++i) BuildForAtom(i, text);
    }
  }

  // Every atom needs at least one shell: the index tables and the integral code assume it.
  std::vector<int> shellsPerAtom(numAtoms, 0);
  for (const ContractedGaussianBasisShell& s : shells) ++shellsPerAtom[s.GetCenterIdx()];
  for (int i = 0; i < numAtoms; ++i)
    if (shellsPerAtom[i] == 0)
      RunStatus::ErrorTerminate(
          "The basis set defines no shell for atom %d (%s). (in %s at line %d, %s)", i + 1,
          atomSymbols[i].c_str(), VEXALO_WHERE);
  // With no atoms the loop above checks nothing, so this test is what keeps
  // FormBasisSetInformation from calling front() on an empty list.
  if (shells.empty())
    RunStatus::ErrorTerminate("The basis set defines no shell. (in %s at line %d, %s)",
                              VEXALO_WHERE);

  FormBasisSetInformation();
  BuildContractedBlocks();
  BuildOneShellIndexTables();
  BuildOneBlockIndexTables();
  BuildAtomsBasisIndexTables();
}

// Counts each shell on its own, shared exponents or not. A d shell (l = 2) with K = 3 adds 6
// Cartesian and 5 spherical contracted functions, and 18 and 15 primitive ones.
void BasisSetData::FormBasisSetInformation() {
  numContractedShells = static_cast<int>(shells.size());
  numContractedCRT = numContractedSph = 0;
  numPrimitiveShells = numPrimitiveCRT = numPrimitiveSph = 0;
  maxL = 0;
  maxK = 1;
  maxExp = minExp = shells.front().GetExponents().front();
  for (const ContractedGaussianBasisShell& s : shells) {
    const int l = s.GetL(), K = s.GetK();
    numContractedCRT += (l + 1) * (l + 2) / 2;
    numContractedSph += 2 * l + 1;
    numPrimitiveShells += K;
    numPrimitiveCRT += K * (l + 1) * (l + 2) / 2;
    numPrimitiveSph += K * (2 * l + 1);
    maxL = std::max(maxL, l);
    maxK = std::max(maxK, K);
    for (double e : s.GetExponents()) {
      maxExp = std::max(maxExp, e);
      minExp = std::min(minExp, e);
    }
  }
  // Saves the per-shell counts before BuildContractedBlocks recounts the primitives per block. Two
  // s shells with the same 8 exponents give 16 here and 8 there.
  numPrimitiveShellsAsSegment = numPrimitiveShells;
  numPrimitiveCRTAsSegment = numPrimitiveCRT;
}

// Only neighbouring shells are joined, and only if centre, l and all exponents are exactly equal.
// Equal shells with another one between them stay in separate blocks, so the shell indices within
// a block are consecutive.
void BasisSetData::BuildContractedBlocks() {
  blockIndices.clear();
  std::vector<int> group;
  for (int s = 0; s < static_cast<int>(shells.size()); ++s) {
    bool joins = false;
    if (!group.empty()) {
      const ContractedGaussianBasisShell& last = shells[group.back()];
      const ContractedGaussianBasisShell& cur = shells[s];
      joins = cur.GetCenterIdx() == last.GetCenterIdx() && cur.GetL() == last.GetL() &&
              cur.GetExponents() == last.GetExponents();
    }
    if (!joins && !group.empty()) {
      blockIndices.push_back(group);
      group.clear();
    }
    group.push_back(s);
  }
  // The loop stores a group only when the next one begins, so the last group has to be added here.
  if (!group.empty()) blockIndices.push_back(group);

  numBlocks = static_cast<int>(blockIndices.size());
  maxB = 1;
  numUnitBlocks = 0;
  blocks.clear();
  blocks.reserve(blockIndices.size());
  numPrimitiveShells = numPrimitiveCRT = numPrimitiveSph = 0;
  for (const std::vector<int>& g : blockIndices) {
    const int B = static_cast<int>(g.size());
    maxB = std::max(maxB, B);
    if (B == 1) ++numUnitBlocks;
    const ContractedGaussianBasisShell& first = shells[g.front()];
    std::vector<double> coefficients;
    // Coefficients are laid out function after function: with K = 3, the second function of the
    // block starts at index 3.
    for (int s : g)
      coefficients.insert(coefficients.end(), shells[s].GetCoefficients().begin(),
                          shells[s].GetCoefficients().end());
    blocks.emplace_back(first.GetCenter(), first.GetL(), first.GetK(), B, first.GetExponents(),
                        coefficients, first.GetmLFactors(), first.GetCenterIdx());
    const int l = first.GetL(), K = first.GetK();
    numPrimitiveShells += K;
    numPrimitiveCRT += K * (l + 1) * (l + 2) / 2;
    numPrimitiveSph += K * (2 * l + 1);
  }
}

// Numbers the functions consecutively in shell order, with separate counters for the two forms. An
// s shell followed by a d shell gets Cartesian 0 and 1 to 6, spherical 0 and 1 to 5.
void BasisSetData::BuildOneShellIndexTables() {
  shellCRTIndexTables.assign(shells.size(), std::vector<int>());
  shellSphIndexTables.assign(shells.size(), std::vector<int>());
  int crt = 0, sph = 0;
  for (size_t s = 0; s < shells.size(); ++s) {
    const int l = shells[s].GetL();
    for (int c = 0; c < (l + 1) * (l + 2) / 2; ++c) shellCRTIndexTables[s].push_back(crt++);
    for (int c = 0; c < 2 * l + 1; ++c) shellSphIndexTables[s].push_back(sph++);
  }
}

void BasisSetData::BuildOneBlockIndexTables() {
  blockCRTIndexTables.assign(blockIndices.size(), std::vector<int>());
  blockSphIndexTables.assign(blockIndices.size(), std::vector<int>());
  for (size_t b = 0; b < blockIndices.size(); ++b)
    for (int s : blockIndices[b]) {
      blockCRTIndexTables[b].insert(blockCRTIndexTables[b].end(), shellCRTIndexTables[s].begin(),
                                    shellCRTIndexTables[s].end());
      blockSphIndexTables[b].insert(blockSphIndexTables[b].end(), shellSphIndexTables[s].begin(),
                                    shellSphIndexTables[s].end());
    }
}

void BasisSetData::BuildAtomsBasisIndexTables() {
  // One entry per atom of the molecule, so every atom index can be asked for.
  size_t numAtoms = atomSymbols.size();
  for (const ContractedGaussianBasisShell& s : shells)
    numAtoms = std::max(numAtoms, static_cast<size_t>(s.GetCenterIdx()) + 1);
  atomCRTCounts.assign(numAtoms, 0);
  atomSphCounts.assign(numAtoms, 0);
  for (size_t s = 0; s < shells.size(); ++s) {
    atomCRTCounts[shells[s].GetCenterIdx()] += static_cast<int>(shellCRTIndexTables[s].size());
    atomSphCounts[shells[s].GetCenterIdx()] += static_cast<int>(shellSphIndexTables[s].size());
  }
}

// Sums the counts of the atoms before n, which is the index of atom n's first function as long as
// the shells are stored in atom order. Counts of 5, 1 and 1 give 0, 5 and 6 for n = 0, 1 and 2; an
// n past the last atom gives the total.
int BasisSetData::GetSelectedAtomCRTBasisIdx(int n) const {
  int sum = 0;
  for (int i = 0; i < n && i < static_cast<int>(atomCRTCounts.size()); ++i)
    sum += atomCRTCounts[i];
  return sum;
}

int BasisSetData::GetSelectedAtomSphBasisIdx(int n) const {
  int sum = 0;
  for (int i = 0; i < n && i < static_cast<int>(atomSphCounts.size()); ++i)
    sum += atomSphCounts[i];
  return sum;
}

// Puts the block of higher l first in every index pair, and block i when l is equal. An s block i
// with a p block j therefore yields pairs (p, s).
void BasisSetData::BuildTwoIndexTables(int i, int j, GTOPairData& pair) const {
  const bool iIsA = blocks[i].GetL() >= blocks[j].GetL();
  const int a = iIsA ? i : j;
  const int b = iIsA ? j : i;
  pair.crtIdxPairs.clear();
  pair.sphIdxPairs.clear();
  pair.crtIdxPairsPerFunc.clear();
  pair.sphIdxPairsPerFunc.clear();
  for (int sA : blockIndices[a])
    for (int sB : blockIndices[b]) {
      std::vector<std::pair<int, int>> crt, sph;
      for (int x : shellCRTIndexTables[sA])
        for (int y : shellCRTIndexTables[sB]) crt.emplace_back(x, y);
      for (int x : shellSphIndexTables[sA])
        for (int y : shellSphIndexTables[sB]) sph.emplace_back(x, y);
      // The flat lists run over shell pairs with B fastest, then over function pairs with B
      // fastest. They must be filled before the moves below, which give up the contents of crt and
      // sph.
      pair.crtIdxPairs.insert(pair.crtIdxPairs.end(), crt.begin(), crt.end());
      pair.sphIdxPairs.insert(pair.sphIdxPairs.end(), sph.begin(), sph.end());
      pair.crtIdxPairsPerFunc.push_back(std::move(crt));
      pair.sphIdxPairsPerFunc.push_back(std::move(sph));
    }
  // A pair of different blocks counts twice because it stands for both (i, j) and (j, i).
  pair.degeneracy = i == j ? 1 : 2;
  // These keep the caller's order i, j even when the index pairs above were swapped by l.
  pair.blockIdxA = i;
  pair.blockIdxB = j;
}

void BasisSetData::PrintShells() const {
  for (size_t i = 0; i < shells.size(); ++i) {
    // Shell and atom numbers are printed from 0, whereas the error message in Build counts atoms
    // from 1.
    const int atom = shells[i].GetCenterIdx();
    mprintf(" #%-4d%3s     %d\n", static_cast<int>(i), atomSymbols[atom].c_str(), atom);
    mprintf("%s", shells[i].ToStr(6).c_str());
  }
}

void BasisSetData::PrintBlocks() const {
  for (const std::vector<int>& g : blockIndices) {
    mprintf("  [ ");
    for (size_t k = 0; k + 1 < g.size(); ++k) mprintf("%d, ", g[k]);
    // back() relies on groups never being empty, which BuildContractedBlocks ensures.
    mprintf("%d ]\n", g.back());
  }
}

}  // namespace vexalo
