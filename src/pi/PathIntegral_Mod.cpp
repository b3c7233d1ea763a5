// Geometry of ring polymers shared by the initialisation, bead potentials, estimators, moves and
// isotope assignment.
#include "pi/PathIntegral.h"
#include "system/Constants.h"
#include "system/RunStatus.h"

namespace vexalo {

// Reads the Angstrom copy of the beads, so Coordinate_Conversion_bohr2A must run after the last
// change to coords, or the set belongs to older positions.
void PathIntegral::PIModule::ExtractBeadSet(int k, const PISnapshot& snap, const PIBeads& beads,
                                            std::vector<Vec3D>& out) const {
  ExtractBeadSetGeneric(k, snap, beads.coords_angstrom.data(), out);
}

// Picks bead k of every atom from an array that stores all beads of atom 0, then those of atom 1,
// and so on. With 3 atoms, 4 beads and k = 2 it reads entries 2, 6 and 10. The output is not
// resized here, so it must already hold num_atoms entries.
void PathIntegral::PIModule::ExtractBeadSetGeneric(int k, const PISnapshot& snap, const Vec3D* positions,
                                                   std::vector<Vec3D>& out) {
  const int n = snap.num_atoms, p = snap.num_beads;
  for (int i = 0; i < n; ++i) out[i] = positions[i * p + k];
}

void PathIntegral::PIModule::CalcCentroidGeneric(const PISnapshot& snap, const Vec3D* positions,
                                                 Vec3D* centroid) {
  const int n = snap.num_atoms, p = snap.num_beads;
  const double inv = 1.0 / p;
  for (int i = 0; i < n; ++i) {
    Vec3D c;
    for (int k = 0; k < p; ++k) {
      const Vec3D& r = positions[i * p + k];
      c.x += r.x;
      c.y += r.y;
      c.z += r.z;
    }
    centroid[i] = Vec3D(c.x * inv, c.y * inv, c.z * inv);
  }
}

// Adds the classical position to every bead, which puts the centroid there only if the rings are
// centred on zero beforehand; a second call would shift them twice. coords_iso must be filled
// before this, because the mass scaling applies to displacements from the centroid.
void PathIntegral::PIModule::ApplyCentroidConstaint(const PIArgs& args, const PISnapshot& snap,
                                                    PIBeads& beads) const {
  const int n = snap.num_atoms, p = snap.num_beads;
  auto shift = [&](std::vector<Vec3D>& pos) {
    for (int i = 0; i < n; ++i) {
      const Vec3D& r0 = snap.classical_coords[i];
      for (int k = 0; k < p; ++k) {
        Vec3D& r = pos[i * p + k];
        r.x += r0.x;
        r.y += r0.y;
        r.z += r0.z;
      }
    }
  };
  shift(beads.coords);
  if (args.isotope_indices_given) shift(beads.coords_iso);
}

void PathIntegral::PIModule::DefineQuantisedAtoms(const PIArgs& args, PISnapshot& snap) const {
  snap.quantised_atoms.clear();
  const int n = snap.num_atoms;
  if (args.all_atoms_quantised) {
    for (int i = 0; i < n; ++i) snap.quantised_atoms.push_back(i);
    return;
  }
  if (static_cast<int>(args.quantised_atoms_list.size()) > n)
    RunStatus::ErrorTerminate(
        "The number of atoms to be quantised with PI beads can not be larger than number of atoms\n (in %s "
        "at line %d, %s)",
        VEXALO_WHERE);
  for (int a : args.quantised_atoms_list) {
    // The list indexes the bead arrays: an atom the molecule does not have would run past them.
    if (a < 1 || a > n)
      RunStatus::ErrorTerminate(
          "Atom %d to be quantised with PI beads is not in the molecule of %d atoms.\n (in %s at line %d, %s)",
          a, n, VEXALO_WHERE);
    // The list counts atoms from 1, the arrays from 0. Repeated atoms are kept, which makes
    // DrawAtom pick them more often.
    snap.quantised_atoms.push_back(a - 1);
  }
}

void PathIntegral::PIModule::SwapVectorAandVectorBinDouble(std::vector<double>& a,
                                                           std::vector<double>& b) const {
  if (a.size() != b.size())
    RunStatus::ErrorTerminate("Sizes of two vectors mismatch! You really should not see this! (in %s at line %d, %s)",
                              VEXALO_WHERE);
  // Isotope_info inverts mass_scale before this swap, so the factor stays sqrt(masses_iso /
  // masses) for the exchanged arrays.
  a.swap(b);
}

void PathIntegral::PIModule::Coordinate_Conversion_bohr2A(const PISnapshot& snap, PIBeads& beads) const {
  const int m = snap.num_atoms * snap.num_beads;
  beads.coords_angstrom.resize(m);
  const double f = Constants::BohrToAngstrom;
  for (int j = 0; j < m; ++j) {
    const Vec3D& r = beads.coords[j];
    beads.coords_angstrom[j] = Vec3D(r.x * f, r.y * f, r.z * f);
  }
}

}  // namespace vexalo
