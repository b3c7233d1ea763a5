// The per-atom arrays of `glob`, built from the host's arrays and released at the end of a run.
#include "optimiser/rv_global_module_d.h"

#include "optimiser/rv_conint_d.h"

#include <algorithm>
#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

void rv_allocate_glob(int32_t nvarin, int32_t nvarin2, int32_t natom_spec, const double* coords,
                      const double* coords2, const int32_t* atom_spec, int32_t nz, int32_t nframe,
                      int32_t nmass, int32_t nweight, int32_t n_po_scaling) {
  if (glob.arrays_allocated) return;
  glob.has_coords2 = nframe > 0;
  if (!glob.atoms_input) {
    // Input that is not atoms: one row of nvar values. The host of this program always
    // passes atoms; the branch keeps the library's interface whole.
    glob.nat = -1;
    glob.nvar = nvarin;
    if (printl > 4) std::printf(" Input contains %5d degrees of freedom (no atoms)\n", nvarin);
    rv_fail("Input that is not atoms is not supported");
  }
  if (nvarin % 3 != 0) rv_fail("nvarin has to be 3*nat");
  const int32_t nat = nvarin / 3;
  glob.nvar = nvarin;
  glob.nat = nat;
  if (printl > 4) std::printf(" Input contains %5d atoms\n", nat);

  // Set before the first request: a request that fails releases what was made before it.
  glob.arrays_allocated = 1;
  allocate_r2(glob.xcoords, 3, nat);
  if (glob.has_coords2) {
    allocate_r3(glob.xcoords2, 3, nat, nframe);
    for (int32_t i = 0; i < nframe * 3 * nat; ++i) glob.xcoords2.data()[i] = coords2[i];
  }
  allocate_r2(glob.xgradient, 3, nat);
  allocate_i1(glob.atom_spec, nat);
  allocate_i1(glob.znuc, nat);
  for (int32_t i = 1; i <= nat; ++i) glob.znuc(i) = (nz == nat) ? atom_spec[nat + i - 1] : 1;
  for (int32_t i = 0; i < 3 * nat; ++i) glob.xcoords.data()[i] = coords[i];
  for (int32_t i = 1; i <= nat; ++i) glob.atom_spec(i) = atom_spec[i - 1];

  // Records follow the per-atom codes and the charges.
  int32_t pos = nat + nz;
  if (glob.ncons < 1) {
    allocate_i2(glob.icons, 5, 1);
    glob.icons.fill(0);
  } else {
    allocate_i2(glob.icons, 5, glob.ncons);
    for (int32_t i = 0; i < 5 * glob.ncons; ++i) glob.icons.data()[i] = atom_spec[pos + i];
    pos += 5 * glob.ncons;
  }
  if (glob.nconn < 1) {
    allocate_i2(glob.iconn, 2, 1);
    glob.iconn.fill(0);
  } else {
    allocate_i2(glob.iconn, 2, glob.nconn);
    for (int32_t i = 0; i < 2 * glob.nconn; ++i) glob.iconn.data()[i] = atom_spec[pos + i];
    pos += 2 * glob.nconn;
  }

  allocate_i1(glob.micspec, nat);
  if (glob.imicroiter > 0) {
    for (int32_t i = 1; i <= nat; ++i) {
      glob.micspec(i) = atom_spec[pos + i - 1];
      if (glob.micspec(i) != 0 && glob.micspec(i) != 1) {
        std::printf(" Atom, Micspec: %5d%5d\n", i, glob.micspec(i));
        rv_fail("Incorrect microiterative specification");
      }
    }
  } else {
    glob.micspec.fill(1);
  }

  allocate_r3(glob.x0corr, 3, nat, glob.nimage);
  allocate_r3(glob.g0corr, 3, nat, glob.nimage);
  allocate_r1(glob.e0corr, glob.nimage);

  // Weights and masses follow the further geometries in coords2.
  const int32_t offset = glob.has_coords2 ? nframe * 3 * nat : 0;
  allocate_r1(glob.weight, nat);
  for (int32_t i = 1; i <= nat; ++i) glob.weight(i) = nweight > 0 ? coords2[offset + i - 1] : 1.0;
  for (int32_t i = 1; i <= nat; ++i)
    if (glob.micspec(i) == 0) glob.weight(i) = 0.0;
  allocate_r1(glob.mass, nat);
  for (int32_t i = 1; i <= nat; ++i)
    glob.mass(i) = nmass < 1 ? 1.0 : coords2[offset + nweight + i - 1];
  if (glob_mass_in_electron_masses()) {
    double amu = 0.0;
    rv_constants_get("AMU", amu);
    for (int32_t i = 1; i <= nat; ++i) glob.mass(i) *= amu;
  }
  // The population-search factors follow the masses.
  allocate_r1(glob.po_radius_scaling, std::max(n_po_scaling, 1));
  glob.po_radius_scaling.fill(1.0);
  for (int32_t k = 1; k <= n_po_scaling; ++k)
    glob.po_radius_scaling(k) = coords2[offset + nweight + nmass + k - 1];
  (void)nvarin2;
  (void)natom_spec;

  glob.oldenergy_set = 0;
}

void rv_deallocate_glob() {
  if (!glob.arrays_allocated) return;
  glob.arrays_allocated = 0;
  rv_conint_deallocate_states();
  // Each array only if it was made: a failed request ends the allocation part way.
  for (Array<double>* a : {&glob.xcoords, &glob.xgradient})
    if (a->allocated()) deallocate_r2(*a);
  if (glob.has_coords2 && glob.xcoords2.allocated()) deallocate_r3(glob.xcoords2);
  for (Array<int32_t>* a : {&glob.atom_spec, &glob.znuc, &glob.micspec})
    if (a->allocated()) deallocate_i1(*a);
  for (Array<int32_t>* a : {&glob.icons, &glob.iconn})
    if (a->allocated()) deallocate_i2(*a);
  for (Array<double>* a : {&glob.mass, &glob.weight, &glob.e0corr, &glob.po_radius_scaling})
    if (a->allocated()) deallocate_r1(*a);
  for (Array<double>* a : {&glob.x0corr, &glob.g0corr})
    if (a->allocated()) deallocate_r3(*a);
}

void rv_stat_reset() {
  stat.ncycle = 0;
  stat.naccepted = 0;
  stat.nmicro_cycle = 0;
  stat.nmicro = 0;
  stat.nmicro_accepted = 0;
}

}  // namespace rivevu
