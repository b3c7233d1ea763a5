// The molecular-mechanics topology: cutting out a sub-topology, mutation and merging.
#include <algorithm>
#include <map>

#include "charmm/MolecularMechanicsTopology.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Appends every term of `from` whose atoms all have a new position, renumbered.
template <typename Term>
void CopyMapped(const std::vector<Term>& from, const std::map<int, int>& map,
                std::vector<Term>& to) {
  for (const Term& t : from) {
    Term r;
    bool all = true;
    for (size_t k = 0; k < t.size() && all; ++k) {
      auto it = map.find(t[k]);
      if (it == map.end())
        all = false;
      else
        r[k] = it->second;
    }
    // With the map 5->0, 7->1 the bond {5, 7} becomes {0, 1}, while {5, 6} is dropped because 6
    // has no new position.
    if (all) to.push_back(r);
  }
}

// Drops the terms holding an atom of [first, last] and shifts later indices by g.
template <typename Term>
void RemoveAndShift(std::vector<Term>& terms, int first, int last, int g) {
  std::vector<Term> kept;
  kept.reserve(terms.size());
  for (const Term& t : terms) {
    bool inside = false;
    for (int v : t)
      if (v >= first && v <= last) inside = true;
    if (inside) continue;
    Term r = t;
    // Indices below first stay as they are; g may be negative or zero when the replacement is
    // shorter or equally long.
    for (int& v : r)
      if (v > last) v += g;
    kept.push_back(r);
  }
  terms.swap(kept);
}

template <typename Term>
void AppendShifted(const std::vector<Term>& from, int offset, std::vector<Term>& to) {
  for (const Term& t : from) {
    Term r = t;
    for (int& v : r) v += offset;
    to.push_back(r);
  }
}

}  // namespace

void MolecularMechanicsTopology::ExtractSubTopology(std::vector<int> indices,
                                                    MolecularMechanicsTopology& out) const {
  const int n = static_cast<int>(atoms.size());
  // The output must be a different object from this one, because its lists are emptied before the
  // source lists are read.
  out.atoms.clear();
  std::map<int, int> map;
  for (size_t k = 0; k < indices.size(); ++k) {
    int i = indices[k];
    if (i < 0 || i >= n)
      RunStatus::ErrorTerminate("Invalid indices \"%d\". It should be in [1, %d]. (in %s at line %d, %s)",
                                i + 1, n, VEXALO_WHERE);
    // The order of the indices sets the new numbering. For a repeated index emplace keeps the
    // first position, so {4, 4} yields two atom records but the terms refer only to position 0.
    map.emplace(i, static_cast<int>(k));
    out.atoms.push_back(atoms[i]);
  }
  out.bonds.clear();
  out.angles.clear();
  out.dihedrals.clear();
  out.impropers.clear();
  CopyMapped(bonds, map, out.bonds);
  CopyMapped(angles, map, out.angles);
  CopyMapped(dihedrals, map, out.dihedrals);
  CopyMapped(impropers, map, out.impropers);
}

void MolecularMechanicsTopology::Mutate(const std::pair<int, int>& range,
                                        const MolecularMechanicsTopology& fragment,
                                        const std::vector<std::pair<int, int>>& links) {
  const int n = static_cast<int>(atoms.size());
  const int first = range.first, last = range.second;
  if (first < 0 || first > last || last > n - 1)
    RunStatus::ErrorTerminate(
        "The mutated range (%d-%d) is invalid: the first should be not greater than the second "
        "one, and both should lie in [0, %d]. (in %s at line %d, %s)",
        first, last, n - 1, VEXALO_WHERE);
  const int m = static_cast<int>(fragment.atoms.size());
  // Change in the atom count. Replacing 10-14 by 3 atoms gives g = 3 - 5 = -2, so old atom 15
  // becomes 13, right behind the fragment at 10-12. An empty fragment turns this into a plain
  // deletion.
  const int g = m - (last - first + 1);
  atoms.erase(atoms.begin() + first, atoms.begin() + last + 1);
  // Old terms must be removed and shifted before the fragment's are appended: the fragment's
  // renumbered terms start at first and would otherwise be taken for terms of the removed region.
  RemoveAndShift(bonds, first, last, g);
  RemoveAndShift(angles, first, last, g);
  RemoveAndShift(dihedrals, first, last, g);
  RemoveAndShift(impropers, first, last, g);
  atoms.insert(atoms.begin() + first, fragment.atoms.begin(), fragment.atoms.end());
  AppendShifted(fragment.bonds, first, bonds);
  AppendShifted(fragment.angles, first, angles);
  AppendShifted(fragment.dihedrals, first, dihedrals);
  AppendShifted(fragment.impropers, first, impropers);
  for (const auto& link : links) {
    int o = link.first, f = link.second;
    if (o >= first && o <= last)
      RunStatus::ErrorTerminate(
          "The original fragment atom index %d should not be one in the mutated region. (in %s at line %d, %s)",
          o, VEXALO_WHERE);
    if (o < 0 || o > n - 1)
      RunStatus::ErrorTerminate(
          "The original fragment atom index %d should lie in [0,%d] [%d,%d]. (in %s at line %d, %s)",
          o, first - 1, last + 1, n - 1, VEXALO_WHERE);
    if (f < 0 || f >= m)
      RunStatus::ErrorTerminate("The fragment atom index %d should line in [0, %d]. (in %s at line %d, %s)",
                                f, m - 1, VEXALO_WHERE);
    // Links give the outer atom in the numbering before the mutation and the other atom in the
    // fragment's own numbering; both are converted to the merged numbering here.
    const int a = o < first ? o : o + g;
    const int b = f + first;
    std::vector<int> xa, yb;
    std::vector<Triple> angles_a, angles_b;
    // Neighbours are collected before the new bond is added, so b is not listed as a neighbour of
    // a, which would create an angle b-a-b. Bonds of earlier links are already present, so a
    // second link on the same atom also gets the angle between the two linked atoms.
    for (const Pair& bond : bonds) {
      if (bond[0] == a) xa.push_back(bond[1]);
      if (bond[1] == a) xa.push_back(bond[0]);
      if (bond[0] == b) yb.push_back(bond[1]);
      if (bond[1] == b) yb.push_back(bond[0]);
    }
    // An angle can hold the atom at either end, so it is turned round where needed to start at a
    // or b; the new partner is then simply put in front to form a dihedral.
    for (const Triple& t : angles) {
      if (t[0] == a) angles_a.push_back({a, t[1], t[2]});
      if (t[2] == a) angles_a.push_back({a, t[1], t[0]});
      if (t[0] == b) angles_b.push_back({b, t[1], t[2]});
      if (t[2] == b) angles_b.push_back({b, t[1], t[0]});
    }
    bonds.push_back({a, b});
    for (int x : xa) angles.push_back({b, a, x});
    for (int y : yb) angles.push_back({a, b, y});
    for (const Triple& t : angles_a) dihedrals.push_back({b, a, t[1], t[2]});
    for (const Triple& t : angles_b) dihedrals.push_back({a, b, t[1], t[2]});
    // The new bond is the central one here, whereas the two loops before cover it as an end bond.
    // No impropers are generated for a link.
    for (int x : xa)
      for (int y : yb) dihedrals.push_back({x, a, b, y});
  }
}

void MolecularMechanicsTopology::Merge(const MolecularMechanicsTopology& other) {
  if (other.atoms.empty()) return;
  const int offset_atoms = static_cast<int>(atoms.size());
  // Residue numbers continue after the last atom's residue, or start at 1 when this topology is
  // empty. If the last is 12 and the other starts at 5, the offset is 8, so 5 becomes 13 and 6
  // becomes 14; gaps within the other numbering remain.
  const int next_residue = atoms.empty() ? 1 : atoms.back().residue_id + 1;
  const int offset = next_residue - other.atoms.front().residue_id;
  for (Atom a : other.atoms) {
    a.residue_id += offset;
    atoms.push_back(a);
  }
  AppendShifted(other.bonds, offset_atoms, bonds);
  AppendShifted(other.angles, offset_atoms, angles);
  AppendShifted(other.dihedrals, offset_atoms, dihedrals);
  AppendShifted(other.impropers, offset_atoms, impropers);
}

}  // namespace vexalo
