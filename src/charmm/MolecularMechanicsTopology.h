// The molecular-mechanics topology: atom records and the bond, angle, dihedral and improper lists.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace vexalo {

// Holds a molecule as a flat atom list plus four lists of terms that name atoms by zero-based
// position in it. Inserting, removing or reordering atoms therefore means renumbering every term
// list as well. ExtractSubTopology, Mutate and Merge do this themselves, but the lists are public,
// so code that edits them directly takes on the same duty.
class MolecularMechanicsTopology {
 public:
  struct Atom {
    std::string name;
    std::string type;
    double charge = 0.0;
    double mass = 0.0;
    std::string segment_name;
    std::string residue_name;
    int residue_id = 0;
  };
  using Pair = std::array<int, 2>;
  using Triple = std::array<int, 3>;
  using Quad = std::array<int, 4>;

  MolecularMechanicsTopology() = default;

  void LoadFromPSF(const std::string& path);
  void SaveAsPSF(const std::string& path) const;
  // The caller must pass a zero-based index below the atom count, since operator[] does no range
  // check.
  void SetAtomCharge(int index, double charge) { atoms[index].charge = charge; }

  const std::vector<Atom>& GetAtoms() const { return atoms; }
  const std::vector<Pair>& GetBonds() const { return bonds; }
  const std::vector<Triple>& GetAngles() const { return angles; }
  const std::vector<Quad>& GetDihedrals() const { return dihedrals; }
  const std::vector<Quad>& GetImpropers() const { return impropers; }

  void ExtractSubTopology(std::vector<int> indices, MolecularMechanicsTopology& out) const;
  void Mutate(const std::pair<int, int>& range, const MolecularMechanicsTopology& fragment,
              const std::vector<std::pair<int, int>>& links);
  void Merge(const MolecularMechanicsTopology& other);

  std::vector<Atom> atoms;
  std::vector<Pair> bonds;
  std::vector<Triple> angles;
  std::vector<Quad> dihedrals;
  std::vector<Quad> impropers;
};

}  // namespace vexalo
