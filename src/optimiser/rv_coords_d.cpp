// Coordinate dispatch by code (method = code / 10, coordinate type = code % 10) and the
// Cartesian coordinate system: the optimisation vector holds the free Cartesian components,
// inner-region atoms first, atom by atom, x before y before z.
#include "optimiser/rv_coords_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_dimer_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_interface_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

namespace {

// Routes coordinate work by glob.icoord to the Cartesian, HDLC, path, dimer or Lagrange-Newton
// code, and implements the Cartesian case itself. rv_coords_init sizes and allocates the vectors
// in glob; after that, xtoi calls turn structure and gradient into optimiser variables and itox
// calls write the variables back to the structure, until rv_coords_destroy releases everything.
// The rv_direct functions handle a single structure through the arrays passed to them and look
// only at the last digit of the code. The Cartesian transforms share one walk over the atoms, so
// they agree on which variable belongs to which component.
void NotImplemented(int32_t code) {
  std::fprintf(stderr, " Coordinate type %d not implemented\n", code);
}

// The zero fill matters for the Lagrange multipliers: the Cartesian weight loop writes only the
// entries before them, so theirs stay 0.
void AllocateInternal(int32_t nivar) {
  allocate_r1(glob.icoords, nivar);
  allocate_r1(glob.igradient, nivar);
  allocate_r1(glob.step, nivar);
  allocate_r1(glob.iweight, nivar);
  glob.icoords.fill(0.0);
  glob.igradient.fill(0.0);
  glob.step.fill(0.0);
  glob.iweight.fill(0.0);
}

// Each array is checked on its own, so this also works when only some of them were allocated.
void FreeInternal() {
  if (glob.icoords.allocated()) deallocate_r1(glob.icoords);
  if (glob.igradient.allocated()) deallocate_r1(glob.igradient);
  if (glob.step.allocated()) deallocate_r1(glob.step);
  if (glob.iweight.allocated()) deallocate_r1(glob.iweight);
}

// The free components of an atom by its atom_spec code, as component indices 0 (x) to 2 (z);
// returns the count, or -1 for an invalid code.
int FreeComponents(int32_t code, int comps[3]) {
  if (code >= 0) {
    comps[0] = 0, comps[1] = 1, comps[2] = 2;
    return 3;
  }
  // The digits name the frozen components, 2 for x, 3 for y and 4 for z: -2 leaves y and z, -23
  // leaves only z. Code -1 freezes the whole atom.
  switch (code) {
    case -1: return 0;
    case -2: comps[0] = 1, comps[1] = 2; return 2;
    case -3: comps[0] = 0, comps[1] = 2; return 2;
    case -4: comps[0] = 0, comps[1] = 1; return 2;
    case -23: comps[0] = 2; return 1;
    case -24: comps[0] = 1; return 1;
    case -34: comps[0] = 0; return 1;
    default: return -1;
  }
}

[[noreturn]] void WrongSpec(int32_t atom, int32_t code) {
  std::fprintf(stderr, "Spec setting of atom%5d is wrong:%5d\n", atom, code);
  rv_fail("Wrong spec setting");
}

// The walk shared by both transforms; `copy(p, atom, c)` moves one free component between
// position p of the vector and component c of the atom. A position beyond the vector ends the
// run with the end test's message before anything is written there.
template <typename Copy>
void CartesianWalk(int32_t nat, int32_t nivar, int32_t nicore, const char* direction, Copy copy) {
  // Two cursors fill the two regions independently of atom order. With nicore 3 and nivar 8, a
  // free outer atom, a free inner atom and an outer atom of code -2 take positions 4 to 6, 1 to 3
  // and 7 to 8, leaving the cursors at 4 and 9 as the end tests require.
  int32_t inner = 1, outer = nicore + 1;
  for (int32_t atom = 1; atom <= nat; ++atom) {
    const bool is_inner = glob.micspec(atom) == 1;
    int32_t p = is_inner ? inner : outer;
    int comps[3];
    const int n = FreeComponents(glob.atom_spec(atom), comps);
    if (n < 0) WrongSpec(atom, glob.atom_spec(atom));
    for (int c = 0; c < n; ++c) {
      const int32_t limit = is_inner ? nicore : nivar;
      if (p > limit) {
        // The first number is the position this atom would have reached. With a limit of 3 and
        // three components starting at position 3, the second one fails and 5 is printed.
        std::printf(" %11d %11d\n", p - 1 + (n - c), limit);
        rv_fail(std::string("Error in the transformation cartesian_") + direction +
                (is_inner ? " (inner)" : " (outer)"));
      }
      copy(p, atom, comps[c]);
      ++p;
    }
    if (is_inner)
      inner = p;
    else
      outer = p;
  }
  // An overrun has already failed inside the loop, so these end tests catch a region that was
  // filled only in part.
  if (inner != nicore + 1) {
    std::printf(" %11d %11d\n", inner - 1, nicore);
    rv_fail(std::string("Error in the transformation cartesian_") + direction + " (inner)");
  }
  if (outer != nivar + 1) {
    std::printf(" %11d %11d\n", outer - 1, nivar);
    rv_fail(std::string("Error in the transformation cartesian_") + direction + " (outer)");
  }
}

// The Lagrange-Newton systems: 10 on Cartesian coordinates, 11 to 14 on the HDLC and
// delocalised systems, for the Lagrange-Newton search alone (it forms their gradient).
bool LagrangeNewton(int32_t code) {
  return code >= 10 && code <= 14 && glob.imultistate == 3;
}

}  // namespace

// Must run before the transforms, which write into the arrays allocated here. Afterwards
// glob.nivar includes the two multipliers, if there are any.
void rv_coords_init() {
  const int32_t code = glob.icoord;
  // The two Lagrange multipliers follow the internal coordinates, with weight 0.
  const int32_t multipliers = LagrangeNewton(code) ? 2 : 0;
  if (code >= 200 && code <= 299) {
    rv_dimer_init(code);
  } else if (code >= 100 && code <= 199) {
    rv_neb_init(glob.nimage, code);
  } else if (code == 0 || (code == 10 && multipliers > 0)) {
    rv_cartesian_get_nivar(0, glob.nivar);
    AllocateInternal(glob.nivar + multipliers);
    int32_t pos = 1;
    for (int32_t atom = 1; atom <= glob.nat; ++atom) {
      int comps[3];
      int n = FreeComponents(glob.atom_spec(atom), comps);
      if (n < 0) n = 1;  // counted as one variable, like the variable count
      for (int c = 0; c < n; ++c) {
        // Positions are counted on past the end without being written, so the check after the loop
        // sees the true total and the array is not overrun.
        if (pos <= glob.nivar) glob.iweight(pos) = glob.weight(atom);
        ++pos;
      }
    }
    if (pos != glob.nivar + 1) rv_fail("Error in cartesian iweight calculation");
    rv_cartesian_get_nivar(1, glob.nicore);
    // Added only now, because the weight loop and its check need the number of coordinates without
    // the multipliers.
    glob.nivar += multipliers;
  } else if (code % 10 >= 1 && code % 10 <= 4 && (code < 10 || multipliers > 0)) {
    // The order matters: the counts are asked for after rv_hdlc_init, rv_hdlc_create takes nicore,
    // and the weights need the array sized from nivar.
    rv_hdlc_init(glob.nat, glob.atom_spec.data(), code % 10, glob.ncons, glob.icons.data(), glob.nconn,
                 glob.iconn.data());
    rv_hdlc_get_nivar(0, glob.nivar);
    rv_hdlc_get_nivar(1, glob.nicore);
    rv_hdlc_create(glob.nat, glob.nicore, glob.atom_spec.data(), glob.micspec.data(), glob.znuc.data(),
                   1, glob.xcoords.data(), glob.weight.data());
    AllocateInternal(glob.nivar + multipliers);
    rv_hdlc_getweight(glob.nat, glob.nivar, glob.nicore, glob.micspec.data(), glob.weight.data(),
                      glob.iweight.data());
    glob.nivar += multipliers;
  } else {
    NotImplemented(code);
    rv_fail("Coordinate type error");
  }
  if (multipliers > 0) rv_ln_allocate();
}

// glob.icoord and glob.imultistate must still hold the values used at set-up. Code 10 with
// imultistate no longer 3, for example, would fall through to the last branch and fail, since the
// arrays are allocated.
void rv_coords_destroy() {
  const int32_t code = glob.icoord;
  if (code == 0) {
    FreeInternal();
  } else if (code == 10 && LagrangeNewton(code)) {
    FreeInternal();
    rv_ln_deallocate();
  } else if (code >= 1 && code <= 4) {
    FreeInternal();
    rv_hdlc_destroy();
  } else if (LagrangeNewton(code)) {
    // Code 10 was taken above, so this branch sees 11 to 14, which also have HDLC data to release.
    FreeInternal();
    rv_hdlc_destroy();
    rv_ln_deallocate();
  } else if (code >= 100 && code <= 199) {
    rv_neb_destroy();
  } else if (code >= 200 && code <= 299) {
    rv_dimer_destroy();
  } else {
    // An unknown code with nothing set up is what the fatal path meets when a run fails before
    // its coordinates exist (for example while the parameters are read): nothing to release.
    if (!glob.icoords.allocated() && !glob.igradient.allocated() && !glob.step.allocated() &&
        !glob.iweight.allocated())
      return;
    NotImplemented(code);
    rv_fail("Coordinate type error");
  }
}

void rv_coords_xtoi(bool& tmore_energy, bool& tconv_checked, int32_t& iimage) {
  tmore_energy = false;
  tconv_checked = false;
  iimage = 1;
  const int32_t method = glob.icoord / 10;
  // The sign test is needed because integer division truncates towards zero: a code of -5 would
  // also give method 0.
  if (glob.icoord >= 0 && method == 0) {
    rv_direct_xtoi(glob.nvar, glob.nivar, glob.nicore, glob.xcoords.data(),
                   glob.xgradient.data(), glob.icoords.data(), glob.igradient.data());
    if (glob.iopt == 9) rv_test_delta(tmore_energy);
  } else if (glob.icoord == 190 && glob.iopt == 12) {
    rv_qts_get_hessian(tmore_energy);
  } else if (LagrangeNewton(glob.icoord)) {
    rv_ln_xtoi();
  } else if (method >= 10 && method <= 19) {
    rv_neb_xtoi(tmore_energy, iimage);
  } else if (method >= 20 && method <= 29) {
    rv_dimer_xtoi(tmore_energy, tconv_checked);
  } else {
    NotImplemented(glob.icoord);
    rv_fail("Coordinate type error");
  }
}

void rv_coords_itox(int32_t& iimage) {
  iimage = 1;
  const int32_t method = glob.icoord / 10;
  if ((glob.icoord >= 0 && method == 0) || LagrangeNewton(glob.icoord)) {
    // The Lagrange-Newton multipliers stay as they are.
    const int32_t n = method == 0 ? glob.nivar : glob.nivar - 2;
    bool tback_ok = true;
    rv_direct_itox(glob.nvar, n, glob.nicore, glob.icoords.data(), glob.xcoords.data(), tback_ok);
    const int32_t type = glob.icoord % 10;
    // Only the HDLC types can report a failed back-transformation; the Cartesian one sets tback_ok
    // to true.
    if (type >= 1 && type <= 4 && !tback_ok) {
      // Rebuild the residues where the structure now stands and start the step former afresh.
      rv_hdlc_reset();
      // glob.nivar and glob.nicore are not asked for again, so the rebuilt system must have the
      // same number of variables. The weights are fetched after it exists.
      rv_hdlc_create(glob.nvar / 3, glob.nicore, glob.atom_spec.data(), glob.micspec.data(),
                     glob.znuc.data(), 1, glob.xcoords.data(), glob.weight.data());
      rv_hdlc_getweight(glob.nat, n, glob.nicore, glob.micspec.data(), glob.weight.data(),
                        glob.iweight.data());
      rv_formstep_restart();
    }
  } else if (method >= 10 && method <= 19) {
    rv_neb_itox(iimage);
  } else if (method >= 20 && method <= 29) {
    rv_dimer_itox();
  } else {
    NotImplemented(glob.icoord);
    rv_fail("Coordinate type error");
  }
}

void rv_direct_xtoi(int32_t nvar, int32_t nivar, int32_t nicore, const double* xcoords,
                    const double* xgradient, double* icoords, double* igradient) {
  // Using only the last digit lets path and dimer codes share this: 190 selects Cartesian and 203
  // selects HDLC type 3. The atom count is nvar / 3, so nvar must be a multiple of 3.
  const int32_t type = glob.icoord % 10;
  if (type == 0) {
    rv_cartesian_xtoi(nvar / 3, nivar, nicore, glob.massweight, xcoords, xgradient, icoords,
                      igradient);
  } else if (type >= 1 && type <= 4) {
    rv_hdlc_xtoi(nvar / 3, nivar, nicore, glob.micspec.data(), xcoords, xgradient, icoords,
                 igradient);
  } else {
    NotImplemented(type);
    rv_fail("Coordinate type error (direct)");
  }
}

void rv_direct_itox(int32_t nvar, int32_t nivar, int32_t nicore, const double* icoords,
                    double* xcoords, bool& tback_ok) {
  const int32_t type = glob.icoord % 10;
  if (type == 0) {
    rv_cartesian_itox(nvar / 3, nivar, nicore, glob.massweight, icoords, xcoords);
    tback_ok = true;
  } else if (type >= 1 && type <= 4) {
    rv_hdlc_itox(nvar / 3, nivar, nicore, glob.micspec.data(), icoords, xcoords, tback_ok);
  } else {
    NotImplemented(type);
    rv_fail("Coordinate type error (direct)");
  }
}

void rv_direct_get_nivar(int32_t region, int32_t& nivar) {
  const int32_t type = glob.icoord % 10;
  if (type == 0) {
    rv_cartesian_get_nivar(region, nivar);
  } else if (type >= 1 && type <= 4) {
    rv_hdlc_get_nivar(region, nivar);
  } else {
    NotImplemented(type);
    rv_fail("Coordinate type error (direct_get_nivar)");
  }
}

// Region 1 counts inner atoms, region 2 outer ones and any other value both. Without atom input
// the region is ignored and all nvar variables count.
void rv_cartesian_get_nivar(int32_t region, int32_t& nivar) {
  if (!glob.atoms_input) {
    nivar = glob.nvar;
    return;
  }
  nivar = 0;
  for (int32_t atom = 1; atom <= glob.nat; ++atom) {
    // micspec should be 0 or 1: a value of 2 would be counted in both regions, while the walk
    // places such an atom with the outer ones.
    if (region == 1 && glob.micspec(atom) == 0) continue;
    if (region == 2 && glob.micspec(atom) == 1) continue;
    const int32_t code = glob.atom_spec(atom);
    if (code >= 0)
      nivar += 3;
    else if (code == -1)
      ;
    else if (code >= -4)
      nivar += 2;
    else
      nivar += 1;
  }
}

void rv_cartesian_xtoi(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                       const double* xcoords, const double* xgradient, double* icoords,
                       double* igradient) {
  if (!glob.atoms_input) rv_fail("rv_cartesian_xtoi can only be used for atom input");
  CartesianWalk(nat, nivar, nicore, "xtoi", [&](int32_t p, int32_t atom, int c) {
    const size_t x = static_cast<size_t>(atom - 1) * 3 + c;
    // Multiplying the coordinate and dividing the gradient by the same factor keeps their product
    // unchanged. For mass 4, a coordinate of 1.5 and a gradient of 0.6 become 3.0 and 0.3, and
    // both products are 0.9.
    const double f = massweight ? std::sqrt(glob.mass(atom)) : 1.0;
    icoords[p - 1] = xcoords[x] * f;
    igradient[p - 1] = xgradient[x] / f;
  });
}

// Frozen components are not written, so xcoords must already hold the structure on entry and keeps
// those values.
void rv_cartesian_itox(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                       const double* icoords, double* xcoords) {
  if (!glob.atoms_input) rv_fail("rv_cartesian_itox can only be used for atom input");
  CartesianWalk(nat, nivar, nicore, "itox", [&](int32_t p, int32_t atom, int c) {
    const size_t x = static_cast<size_t>(atom - 1) * 3 + c;
    const double f = massweight ? std::sqrt(glob.mass(atom)) : 1.0;
    xcoords[x] = icoords[p - 1] / f;
  });
}

void rv_cartesian_gradient_itox(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                                const double* igradient, double* xgradient) {
  if (!glob.atoms_input) rv_fail("rv_cartesian_itox can only be used for atom input");
  if (glob.icoord % 10 != 0)
    rv_fail("rv_cartesian_gradient_itox can only be used for cartesian coordinates");
  // The walk writes free components only, so without this the frozen ones would keep whatever the
  // array held before.
  std::fill(xgradient, xgradient + 3 * static_cast<size_t>(nat), 0.0);
  CartesianWalk(nat, nivar, nicore, "gradient_itox", [&](int32_t p, int32_t atom, int c) {
    const size_t x = static_cast<size_t>(atom - 1) * 3 + c;
    const double f = massweight ? std::sqrt(glob.mass(atom)) : 1.0;
    xgradient[x] = igradient[p - 1] * f;
  });
}

}  // namespace rivevu
