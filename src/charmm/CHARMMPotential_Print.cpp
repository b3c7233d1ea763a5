// The CHARMM force field: the listing of atoms and bonded terms with their parameters.
#include <cstdio>

#include "charmm/CHARMMPotential.h"
#include "system/mprintf.h"

namespace vexalo {

// Parameters are matched to atoms and terms by position alone: lj_params runs parallel to atoms,
// and each other parameter array to its term list. No sizes are compared here, so all of them must
// be filled before the call.
void CHARMMPotential::Print() const {
  char label[1024];
  // Takes a 0-based atom index. The pointer refers to the string held in atoms, so it stays valid
  // only while that entry is unchanged.
  auto t = [this](int i) { return atoms[i].type.c_str(); };
  mprintf("Atoms: %d\n", num_atoms);
  mprintf("Unit: mass - ; epsilon - kcal/mol; rmin - AA\n");
  mprintf(" %6s %8s %8s %12s %12s %12s %12s %12s %12s %12s\n", "#", "Type", "Name", "ResidueName",
          "mass", "charge", "epsilon", "rmin", "epsilon14", "rmin14");
  for (int i = 0; i < num_atoms; ++i)
    mprintf(" %6d %8s %8s %12s %12.3f %12.3f %12.3f %12.3f %12.3f %12.3f\n", i + 1, t(i),
            atoms[i].name.c_str(), atoms[i].residue_name.c_str(), atoms[i].mass, atoms[i].charge,
            lj_params[i].epsilon, lj_params[i].rmin, lj_params[i].epsilon14, lj_params[i].rmin14);
  mprintf("Bond terms: %d\n", static_cast<int>(bonds.size()));
  mprintf("Unit: kb - kcal/mol/AA^2; b0 - AA\n");
  mprintf(" %6s %30s %12s %12s\n", "#", "Bond", "kb", "b0");
  for (size_t k = 0; k < bonds.size(); ++k) {
    int i = bonds[k][0], j = bonds[k][1];
    // Stored indices are 0-based and printed 1-based: a bond {0, 4} between types CA and HA gives
    // "1(CA)-5(HA)". The buffer is reused for each term, and snprintf cuts a label that would
    // overflow it.
    std::snprintf(label, sizeof(label), "%d(%s)-%d(%s)", i + 1, t(i), j + 1, t(j));
    mprintf(" %6d %30s %12.3f %12.3f\n", static_cast<int>(k + 1), label, bond_params[k].kb,
            bond_params[k].b0);
  }
  mprintf("Angle terms: %d\n", static_cast<int>(angles.size()));
  mprintf("Unit: ktheta - kcal/mol/rad^2; theta0 - Deg; kUB -  kcal/mol/AA^2; S0 - AA\n");
  mprintf(" %6s %40s %12s %12s %12s %12s\n", "#", "Angle", "ktheta", "thera0", "kUB", "S0");
  for (size_t k = 0; k < angles.size(); ++k) {
    int i = angles[k][0], j = angles[k][1], l = angles[k][2];
    std::snprintf(label, sizeof(label), "%d(%s)-%d(%s)-%d(%s)", i + 1, t(i), j + 1, t(j), l + 1,
                  t(l));
    const auto& p = angle_params[k];
    // The field widths repeat those of the header line, so both must change together.
    mprintf(" %6d %40s %12.3f %12.3f %12.3f %12.3f\n", static_cast<int>(k + 1), label, p.ktheta,
            p.theta0, p.kUB, p.S0);
  }
  mprintf("Dihedral terms: %d\n", static_cast<int>(dihedrals.size()));
  mprintf("Unit: kchi - kcal/mol; delta - Deg\n");
  mprintf(" %6s %60s %12s %12s %5s\n", "#", "Dihedral", "kchi", "delta", "n");
  for (size_t k = 0; k < dihedrals.size(); ++k) {
    const auto& d = dihedrals[k];
    std::snprintf(label, sizeof(label), "%d(%s)-%d(%s)-%d(%s)-%d(%s)", d[0] + 1, t(d[0]),
                  d[1] + 1, t(d[1]), d[2] + 1, t(d[2]), d[3] + 1, t(d[3]));
    // A dihedral may carry several cosine terms. Each gets its own row under the same number: the
    // fifth dihedral with n = 1 and n = 3 prints two rows numbered 5. An empty parameter list
    // prints none, so the row count can differ from the total above.
    for (const auto& p : dihedral_params[k])
      mprintf(" %6d %60s %12.3f %12.3f %5d\n", static_cast<int>(k + 1), label, p.kchi, p.delta,
              p.n);
  }
  mprintf("Improper terms: %d\n", static_cast<int>(impropers.size()));
  mprintf("Unit: kpsi - kcal/mol/rad^2; psi - Deg\n");
  mprintf(" %6s %60s %12s %12s\n", "#", "Improper", "kpsi", "psi0");
  for (size_t k = 0; k < impropers.size(); ++k) {
    const auto& d = impropers[k];
    std::snprintf(label, sizeof(label), "%d(%s)-%d(%s)-%d(%s)-%d(%s)", d[0] + 1, t(d[0]),
                  d[1] + 1, t(d[1]), d[2] + 1, t(d[2]), d[3] + 1, t(d[3]));
    // Unlike a dihedral, an improper has a single parameter set, hence exactly one row.
    mprintf(" %6d %60s %12.3f %12.3f\n", static_cast<int>(k + 1), label, improper_params[k].kpsi,
            improper_params[k].psi0);
  }
}

}  // namespace vexalo
