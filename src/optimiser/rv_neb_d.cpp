// The nudged elastic band: set-up and initial path, filing of the images one evaluation at a
// time, improved-tangent forces with frozen and climbing images, the band's back-transformation
// with climbing-image spawning, the kink correction of a step, and the string routines.
#include "optimiser/rv_neb_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_bspline_d.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_interface_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

namespace {

// Slots count from 1 and cstart is 1-based as well, so the pointer returned is the slot's first
// element and is indexed from 0. It fits each array laid out like glob.icoords, but only once
// SetSlices has run for the current varperimage.
double* Slice(Array<double>& v, int32_t slot) { return v.data() + (neb.cstart(slot) - 1); }
// Cartesian counterpart of Slice: one column of nvar coordinates per slot, whatever the number of
// internal variables.
double* Column(int32_t slot) {
  return neb.xcoords.data() + static_cast<size_t>(slot - 1) * neb.xcoords.extent(1);
}

double Norm(const double* v, int32_t n) {
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += v[k] * v[k];
  return std::sqrt(s);
}

double Dot(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}

double AbsMax(const double* v, int32_t n) {
  double m = 0.0;
  for (int32_t k = 0; k < n; ++k) m = std::max(m, std::fabs(v[k]));
  return m;
}

double Rms(const double* v, int32_t n) { return std::sqrt(Dot(v, v, n) / n); }

// Divides by the norm; a vector of length zero (coinciding images) stays zero.
void Normalise(double* v, int32_t n) {
  const double len = Norm(v, n);
  if (len > 0.0)
    for (int32_t k = 0; k < n; ++k) v[k] /= len;
}

// Converts a slot's Cartesian column into its internal slice. The gradient passed along is
// whatever glob.xgradient holds at the time, not the one of this slot, so only the coordinates
// written here carry meaning; the gradient slice has to be filled again before it is used.
void ForwardSlot(int32_t slot) {
  rv_direct_xtoi(glob.nvar, neb.varperimage, neb.coreperimage, Column(slot),
                 glob.xgradient.data(), Slice(glob.icoords, slot), Slice(glob.igradient, slot));
}

// Reports a failed conversion instead of stopping, because the callers react differently:
// rv_neb_definepath tries again from the other end of the path, rv_neb_itox rebuilds the
// coordinates, and others end the run.
bool BackSlot(int32_t slot, double* column) {
  bool ok = true;
  rv_direct_itox(glob.nvar, neb.varperimage, neb.coreperimage, Slice(glob.icoords, slot), column,
                 ok);
  return ok;
}

// Weights of one Cartesian image by the per-atom codes, copied into every image's slice.
void CartesianWeights() {
  if (glob.atoms_input) {
    int32_t ivar = 1;
    for (int32_t atom = 1; atom <= glob.nat; ++atom) {
      const int32_t code = glob.atom_spec(atom);
      // Number of variables an atom contributes: three for codes from 0 upwards, none for -1, two
      // for -2 to -4 and one below -4. Atoms coded 0, -1 and -5 thus give 3 + 0 + 1 = 4 variables,
      // all of one atom sharing its weight. The bound on ivar below prevents a write past the
      // first slice before the count is checked.
      const int32_t n = code >= 0 ? 3 : code == -1 ? 0 : code < -4 ? 1 : 2;
      for (int32_t c = 0; c < n; ++c) {
        if (ivar <= neb.varperimage) glob.iweight(ivar) = glob.weight(atom);
        ++ivar;
      }
    }
    if (ivar - 1 != neb.varperimage) rv_fail("Error in Cartesian iweight calculation in NEB");
  } else {
    for (int32_t k = 1; k <= neb.varperimage; ++k) glob.iweight(k) = 1.0;
  }
  for (int32_t i = 2; i <= neb.nimage; ++i)
    for (int32_t k = 1; k <= neb.varperimage; ++k)
      glob.iweight((i - 1) * neb.varperimage + k) = glob.iweight(k);
}

// Bounds are 1-based and inclusive: with 6 variables per image, slot 2 covers 7 to 12. They must
// be set again whenever varperimage changes, as the switch to Cartesian coordinates in rv_neb_init
// does.
void SetSlices() {
  for (int32_t i = 1; i <= neb.nimage; ++i) {
    neb.cstart(i) = (i - 1) * neb.varperimage + 1;
    neb.cend(i) = i * neb.varperimage;
  }
}

void Free(Array<double>& a) {
  if (a.allocated()) deallocate_r1(a);
}

// The slot the climbing image is spawned from: the highest of slots 2 to nimage - 2 (the first
// of equal maxima), or 0 when the band has no interior slot or its maximum lies at an end.
int32_t SpawnSlot() {
  const int32_t n = neb.nimage;
  const auto& e = neb.ene;
  int32_t K = 0;
  for (int32_t i = 2; i <= n - 2; ++i)
    if (K == 0 || e(i) > e(K)) K = i;
  // An end counts as higher only if it is strictly so. In a band of 6 slots, path energies 0, 1,
  // 3, 2, 0 give slot 3, whereas 5, 4, 3, 2, 1 pick slot 2 first and then return 0, as slot 1 lies
  // above it.
  if (K == 0 || (K == 2 && e(1) > e(2)) || (K == n - 2 && e(n - 1) > e(K))) return 0;
  return K;
}

}  // namespace

// ---- Set-up and tear-down --------------------------------------------------------------------

void rv_neb_init(int32_t nimage, int32_t icoord) {
  Array<logical> useimage;
  allocate_l1(useimage, std::max(nimage, 1));
  useimage.fill(0);
  neb.nimage = nimage;
  neb.iimage = 1;
  neb.k = glob.neb_spring;
  neb.cycle = 0;
  // A band set up after another in the same run starts without a climbing image.
  neb.nearimage = 0;
  // Freezing is switched off for an instanton path, whose images are all evaluated in every cycle.
  neb.tfreeze = icoord == 190 ? 0 : 1;
  if (nimage <= 2) rv_fail("More than 2 images have to be used in NEB");
  if (!glob.has_coords2) rv_fail("Second set of coordinates required for NEB!");

  int32_t nframe = glob.xcoords2.extent(3);
  if (nframe >= nimage - 1 && icoord != 190) {
    // Slot 1 takes the start structure and slot nimage is kept for the climbing image, which
    // leaves nimage - 2 slots for frames: with 8 images at most 6 frames are used.
    nframe = nimage - 2;
    std::printf("Warning: too many frames input in NEB. Only the first%4d frames are used\n", nframe);
  }

  if (icoord < 100 || icoord > 199) rv_fail("Wrong icoord in NEB");
  // The tens digit of icoord carries the mode, with 3 added when the band is to be run in
  // Cartesian coordinates after the path is built; the last digit selects the coordinate type. For
  // 143 this gives m = 4, so tcartesian is set, the mode is 1 and the type 3. Mode 0 leaves the
  // ends free, 1 moves them perpendicular to the path and 2 holds them fixed.
  int32_t m = (icoord - 100) / 10;
  if (m == 9) m = 0;
  if (m > 5) rv_fail("Mode in NEB has to be 0-5");
  neb.tcartesian = m > 2 ? 1 : 0;
  if (m > 2) m -= 3;
  neb.mode = m;
  const int32_t kind = icoord % 10;

  if (kind == 0) {
    rv_direct_get_nivar(0, neb.varperimage);
    rv_direct_get_nivar(1, neb.coreperimage);
    allocate_r1(glob.iweight, neb.varperimage * nimage);
    CartesianWeights();
  } else if (kind <= 4) {
    rv_hdlc_init(glob.nat, glob.atom_spec.data(), kind, glob.ncons, glob.icons.data(), glob.nconn,
                 glob.iconn.data());
    rv_hdlc_get_nivar(0, neb.varperimage);
    rv_hdlc_get_nivar(1, neb.coreperimage);
    const size_t per = 3 * static_cast<size_t>(glob.nat);
    // The internal coordinates are created from the start structure and all frames together, so
    // that one definition serves the whole band and differences between slots have a meaning.
    std::vector<double> tmpcoords(per * static_cast<size_t>(nframe + 1));
    std::copy(glob.xcoords.data(), glob.xcoords.data() + per, tmpcoords.begin());
    std::copy(glob.xcoords2.data(), glob.xcoords2.data() + per * nframe, tmpcoords.begin() + per);
    rv_hdlc_create(glob.nat, neb.coreperimage, glob.atom_spec.data(), glob.micspec.data(),
                   glob.znuc.data(), nframe + 1, tmpcoords.data(), glob.weight.data());
    allocate_r1(glob.iweight, neb.varperimage * nimage);
    glob.iweight.fill(0.0);
    rv_hdlc_getweight(glob.nat, neb.varperimage, neb.coreperimage, glob.micspec.data(),
                      glob.weight.data(), glob.iweight.data());
    for (int32_t i = 2; i <= nimage; ++i)
      for (int32_t k = 1; k <= neb.varperimage; ++k)
        glob.iweight((i - 1) * neb.varperimage + k) = glob.iweight(k);
  } else {
    std::fprintf(stderr, "Coordinate type %3d not supported in NEB\n", icoord);
    rv_fail("Coordinate type error in NEB");
  }

  glob.nivar = neb.varperimage * nimage;
  glob.nicore = neb.coreperimage * nimage;
  allocate_r1(glob.icoords, glob.nivar);
  allocate_r1(glob.igradient, glob.nivar);
  allocate_r1(glob.step, glob.nivar);
  glob.icoords.fill(0.0);
  glob.igradient.fill(0.0);
  glob.step.fill(0.0);
  allocate_r1(neb.ene, nimage);
  neb.ene.fill(0.0);
  allocate_i1(neb.cstart, nimage);
  allocate_i1(neb.cend, nimage);
  allocate_r2(neb.xcoords, glob.nvar, nimage);
  neb.xcoords.fill(0.0);
  allocate_l1(neb.frozen, nimage);
  neb.frozen.fill(0);
  // The band needs two gradient arrays: neb.igradient keeps the true gradient of each image, while
  // glob.igradient is turned into the band force that the optimiser sees.
  allocate_r1(neb.igradient, glob.nivar);
  allocate_r1(neb.tau, glob.nivar);
  neb.tau.fill(0.0);
  SetSlices();
  useimage(1) = 1;

  const int32_t nuse = std::min(nframe, nimage - 1);
  const size_t ncart = static_cast<size_t>(glob.nvar);
  std::copy(glob.xcoords.data(), glob.xcoords.data() + ncart, Column(1));
  for (int32_t f = 1; f <= nuse; ++f) {
    double* frame = glob.xcoords2.data() + static_cast<size_t>(f - 1) * ncart;
    // Aligning each frame in place to the start structure removes overall translation and
    // rotation, which would otherwise count as path length and distort the interpolation.
    if (glob.atoms_input && glob.nat > 1) rv_cartesian_align(glob.nat, glob.xcoords.data(), frame);
    std::copy(frame, frame + ncart, Column(f + 1));
    useimage(f + 1) = 1;
  }
  if (icoord == 190) {
    // An instanton path: its record, and its initial path unless a rate calculation (code 12)
    // takes a stored one.
    rv_qts_init();
    if (glob.iopt != 12) rv_qts_definepath(nimage, useimage);
  } else {
    // Slot nimage is not part of the path. It receives the start structure so that its column
    // holds real coordinates until a climbing image is spawned there.
    std::copy(glob.xcoords.data(), glob.xcoords.data() + ncart, Column(nimage));
    rv_neb_definepath(nimage, useimage);
    std::copy(glob.xcoords.data(), glob.xcoords.data() + ncart, Column(nimage));
  }

  if (neb.tcartesian) {
    // Drops the type digit and the offset of 30, so that 143 becomes 110: same mode, plain
    // Cartesian coordinates. Since the last digit is then 0, rv_neb_destroy will not release the
    // internal coordinates a second time.
    glob.icoord = icoord - kind - 30;
    int32_t nvar = 0;
    rv_direct_get_nivar(0, nvar);
    rv_hdlc_destroy();
    std::printf("Initial path set. Switching to Cartesian coordinates.\n");
    if (nvar != neb.varperimage) {
      neb.varperimage = nvar;
      glob.nivar = nvar * nimage;
      // The arrays are cleared rather than converted. The path itself is kept in neb.xcoords, and
      // rv_neb_xtoi fills each internal slice when its image has been evaluated.
      for (Array<double>* a : {&glob.icoords, &glob.igradient, &glob.step, &glob.iweight}) {
        Free(*a);
        allocate_r1(*a, glob.nivar);
        a->fill(0.0);
      }
      if (neb.tfreeze) {
        for (Array<double>* a : {&neb.igradient, &neb.tau}) {
          Free(*a);
          allocate_r1(*a, glob.nivar);
          a->fill(0.0);
        }
      }
      SetSlices();
    }
    CartesianWeights();
  }
  neb.igradient.fill(0.0);
  glob.igradient.fill(0.0);

  double tolg = 0.0;
  convergence_get("TOLG", tolg);
  // Both thresholds are multiples of the gradient tolerance: a TOLG of 0.001 and a factor of 1.5
  // give 0.0015. They are compared with the largest component of an image's perpendicular
  // gradient.
  neb.tolfreeze = tolg * glob.neb_freeze;
  neb.tolclimb = tolg * glob.neb_climb;
  neb.tclimb = 0;
  // The frozen flag of the last slot doubles as the sign that no climbing image exists yet; it
  // makes rv_neb_xtoi skip the slot, and rv_neb_itox clears it on spawning.
  if (icoord != 190) neb.frozen(nimage) = 1;
  neb.tallfrozen = 0;
  deallocate_l1(useimage);
  if (icoord == 190) qts_tau_from_path();
}

void rv_neb_destroy() {
  if (glob.icoord == 190) {
    // A run stopped before the instanton record was set up has none of it to release.
    bool set_up = false;
    rv_lbfgs_exists("dimer rotation", set_up);
    if (set_up) rv_qts_destroy();
  }
  Free(glob.icoords);
  Free(glob.igradient);
  Free(glob.step);
  Free(glob.iweight);
  Free(neb.ene);
  if (neb.cstart.allocated()) deallocate_i1(neb.cstart);
  if (neb.cend.allocated()) deallocate_i1(neb.cend);
  if (neb.xcoords.allocated()) deallocate_r2(neb.xcoords);
  if (neb.frozen.allocated()) deallocate_l1(neb.frozen);
  Free(neb.igradient);
  Free(neb.tau);
  const int32_t kind = glob.icoord % 10;
  if (kind >= 1 && kind <= 4) rv_hdlc_destroy();
}

// ---- Initial path ----------------------------------------------------------------------------

void rv_neb_definepath(int32_t nimage, Array<logical>& useimage) {
  // Completes a path of which only the flagged slots hold Cartesian structures. The inputs are
  // converted and spread over the slots by path length, the gaps are interpolated linearly in
  // internal coordinates, and the result is converted back to Cartesians. The flags in useimage
  // are changed on the way.
  const int32_t nv = neb.varperimage;
  std::vector<double> dist(static_cast<size_t>(nimage) + 1, 0.0);
  std::vector<int32_t> map(static_cast<size_t>(nimage) + 1, 0), xok(static_cast<size_t>(nimage) + 1, 0);
  glob.igradient.fill(0.0);
  glob.icoords.fill(0.0);
  int32_t last = 1, ninput = 0;
  for (int32_t i = 1; i <= nimage; ++i) {
    if (!useimage(i)) continue;
    ForwardSlot(i);
    if (i >= 2) {
      const double* xi = Slice(glob.icoords, i);
      const double* xl = Slice(glob.icoords, last);
      double s = 0.0;
      for (int32_t k = 0; k < nv; ++k) s += std::pow((xi[k] - xl[k]) * glob.iweight(k + 1), 2);
      // dist holds the weighted length of the path from slot 1 up to each input image, summed over
      // straight pieces between neighbouring inputs.
      dist[i] = dist[last] + std::sqrt(s);
    }
    last = i;
    if (i < nimage) ++ninput;
  }
  if (last >= nimage) last = nimage - 1;
  bool all = true;
  for (int32_t i = 1; i <= nimage; ++i) all = all && useimage(i);
  // With every slot flagged there is nothing to place or interpolate. This is how rv_neb_itox
  // calls after a rebuild of the coordinates: the Cartesian columns are already right and just the
  // internal slices had to be renewed.
  if (all) return;
  if (dist[last] < 0.001) rv_fail("Start and endpoint too close in NEB");
  // A path of infinite or undefined length places no image anywhere.
  if (!std::isfinite(dist[last])) rv_fail("Length of the initial NEB path is not finite");
  if (printl > 3) {
    std::printf("Constructing initial NEB path from input images\n");
    std::printf("Length of the initial path: %10.5f\n", dist[last]);
    std::printf("Using %3d input images to construct a path of %3d total images\n", ninput, nimage - 1);
  }

  const auto copy_slot = [&](int32_t from, int32_t to) {
    std::copy(Slice(glob.icoords, from), Slice(glob.icoords, from) + nv, Slice(glob.icoords, to));
    std::copy(Column(from), Column(from) + glob.nvar, Column(to));
  };
  if (ninput != nimage - 1) {
    for (int32_t i = last; i >= 2; --i) {
      if (!useimage(i)) continue;
      // Places an input at the slot matching its share of the path length. With 8 images and
      // inputs at lengths 0, 1 and 3, the second goes to 1 + 1/3 * 6 = slot 3 and the last to slot
      // 7, the end of the path.
      const double target = 1.0 + dist[i] / dist[last] * (nimage - 2);
      // Tested before rounding: a slot outside the band is never filed.
      if (!(target >= 0.5 && target < nimage - 0.5)) rv_fail("Problem with image distribution in NEB.");
      map[i] = static_cast<int32_t>(std::lround(target));
    }
    for (int32_t i = last; i >= 2; --i) {
      bool taken = true;
      for (int32_t j = last; j >= 2; --j)
        if (j != i && map[j] == map[i]) taken = false;
      // When several inputs aim at one slot, the one met first in this downward pass gives way: it
      // stays in its own slot if no input aims there and is dropped otherwise. Its changed map
      // entry then counts in the tests of the inputs below it.
      if (!taken) {
        bool target_of_other = false;
        for (int32_t j = last; j >= 2; --j)
          if (map[j] == i) target_of_other = true;
        if (!target_of_other) {
          map[i] = i;
        } else {
          map[i] = 0;
          useimage(i) = 0;
          if (printl > 1)
            std::printf("Dropping input image %3d because there are too may input images in this area\n", i);
          continue;
        }
      }
      if (printl > 3) std::printf("Using input image%4d as image%4d\n", i, map[i]);
      if (map[i] != i) {
        copy_slot(i, map[i]);
        useimage(map[i]) = 1;
        useimage(i) = 0;
      }
    }
  }
  if (printl > 3)
    for (int32_t i = 1; i <= nimage - 1; ++i)
      std::printf(useimage(i) ? "Image%3d is obtained from input\n" : "Image%3d is interpolated\n", i);
  if (!useimage(1)) rv_fail("First image undefined in NEB");
  if (!useimage(nimage - 1)) rv_fail("Last image undefined in NEB");

  const auto next_flagged = [&](int32_t i) {
    for (int32_t j = i + 1; j <= nimage - 1; ++j)
      if (useimage(j)) return j;
    return 0;
  };
  for (int32_t i = 1; i <= nimage - 1; ++i) {
    if (!useimage(i)) continue;
    const int32_t j = next_flagged(i);
    if (j == 0) continue;
    for (int32_t k = i + 1; k < j; ++k) {
      // Between inputs in slots 1 and 4, slot 2 gets 1/3 of slot 4 and 2/3 of slot 1. Neighbouring
      // flagged slots leave no k to fill.
      const double s = static_cast<double>(k - i) / (j - i);
      const double *qi = Slice(glob.icoords, i), *qj = Slice(glob.icoords, j);
      double* qk = Slice(glob.icoords, k);
      for (int32_t e = 0; e < nv; ++e) qk[e] = s * qj[e] + (1.0 - s) * qi[e];
    }
  }

  const auto mix = [&](int32_t target, int32_t a, int32_t b, double s) {
    double *ct = Column(target), *ca = Column(a), *cb = Column(b);
    for (int32_t e = 0; e < glob.nvar; ++e) ct[e] = s * ca[e] + (1.0 - s) * cb[e];
  };
  xok[1] = 1;
  xok[static_cast<size_t>(nimage - 1)] = 1;
  for (int32_t i = 1; i < nimage - 2;) {
    ++i;
    int32_t j = 0;
    if (!useimage(i)) {
      j = next_flagged(i);
      // The internal coordinates are already fixed; this only supplies a Cartesian starting
      // structure near the expected result. It leans on the neighbour just treated: for i = 2 and
      // the next input at 4, the guess is 1/3 of image 4 and 2/3 of image 1.
      mix(i, j, i - 1, 1.0 / (j - i + 1));
    }
    if (BackSlot(i, Column(i)))
      xok[i] = 1;
    else if (!useimage(i))
      i = j;
  }
  bool missing = false;
  for (int32_t i = 1; i <= nimage - 1; ++i) missing = missing || xok[i] == 0;
  if (missing) {
    for (int32_t i = nimage - 2; i > 1;) {
      if (xok[i] == 1) {
        --i;
        continue;
      }
      int32_t j = i - 1;
      while (j > 1 && xok[j] != 1) --j;
      // Second attempt from the far end: image i + 1 is known to be good here, and j is the
      // nearest good image below. For i = 3 and j = 1 the guess is 1/3 of image 1 and 2/3 of image
      // 4. One more failure ends the pass, and then the run.
      mix(i, j, i + 1, 1.0 / (i - j + 1));
      if (!BackSlot(i, Column(i))) break;
      xok[i] = 1;
      --i;
    }
    missing = false;
    for (int32_t i = 1; i <= nimage - 1; ++i) missing = missing || xok[i] == 0;
  }
  if (missing) {
    for (int32_t i = 1; i <= nimage; ++i) {
      if ((i - 1) % 10 == 0) std::printf("%sImage conversion success: ", i > 1 ? "\n" : "");
      std::printf("%4d", xok[i]);
    }
    std::printf("\n");
    rv_fail("Failed converting images to Cartesians");
  }
  // Atoms with code -1 have no variables of their own, so mixing and conversion could leave them
  // at slightly different places in each image. They are put back to their position in the first
  // image, and the conversion is then repeated to prove that it still works with them there.
  if (glob.atoms_input)
    for (int32_t i = 2; i <= nimage - 1; ++i)
      for (int32_t a = 1; a <= glob.nat; ++a)
        if (glob.atom_spec(a) == -1)
          for (int c = 0; c < 3; ++c) Column(i)[3 * (a - 1) + c] = Column(1)[3 * (a - 1) + c];
  for (int32_t i = 2; i <= nimage - 2; ++i)
    if (!BackSlot(i, Column(i))) rv_fail("NEB internal image initialisation failed in final test.");
}

// ---- Images in -------------------------------------------------------------------------------

void rv_neb_xtoi(bool& tmore_energy, int32_t& iimage) {
  // Files the evaluation of one image and chooses the next. While tmore_energy is returned true,
  // the caller has to evaluate the structure placed in glob.xcoords and come back; once the last
  // image is in, the band's energy and forces are formed. At that point neb.iimage equals nimage,
  // which rv_neb_itox checks.
  const int32_t k = neb.iimage;
  const int32_t nv = neb.varperimage;
  rv_direct_xtoi(glob.nvar, nv, neb.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                 Slice(glob.icoords, k), Slice(glob.igradient, k));
  neb.ene(k) = glob.energy;
  std::copy(Slice(glob.igradient, k), Slice(glob.igradient, k) + nv, Slice(neb.igradient, k));
  if (k < neb.nimage) {
    neb.iimage = k + 1;
    tmore_energy = true;
    if (neb.tfreeze) {
      // Frozen images are passed over with a zero force; their energy and true gradient in neb
      // stay valid because they have not moved. If the loop runs to the last slot and that is
      // frozen too, the cycle is complete.
      for (int32_t i = k + 1; i <= neb.nimage; ++i) {
        neb.iimage = i;
        if (!neb.frozen(i)) break;
        std::fill(Slice(glob.igradient, i), Slice(glob.igradient, i) + nv, 0.0);
      }
      if (neb.frozen(neb.iimage) && neb.iimage == neb.nimage) tmore_energy = false;
    }
    if (tmore_energy) {
      iimage = neb.iimage;
      std::copy(Column(neb.iimage), Column(neb.iimage) + glob.nvar, glob.xcoords.data());
      return;
    }
  }
  if (glob.imicroiter < 2) {
    // In a macro cycle the band is represented by its highest path image; the climbing image in
    // the last slot is left out.
    glob.energy = neb.ene(1);
    for (int32_t i = 2; i <= neb.nimage - 1; ++i) glob.energy = std::max(glob.energy, neb.ene(i));
  } else {
    // A micro cycle relaxes each image's outer region on its own surface: the acceptance test
    // needs an energy that every image's descent lowers (the mean over all slots) and the raw
    // gradients, not the band forces.
    double sum = 0.0;
    for (int32_t i = 1; i <= neb.nimage; ++i) sum += neb.ene(i);
    glob.energy = sum / neb.nimage;
  }
  tmore_energy = false;
  iimage = 1;
  if (glob.icoord == 190) {
    // An instanton path: its own force in place of the band force; a displaced path (the
    // rotation of its transition mode) is evaluated in full before the next step.
    if (glob.iopt == 12) return;
    int32_t found = 1;
    rv_qts_trans_force(tmore_energy, found);
    if (found != 1) rv_fail("No quantum transition state could be found");
    if (!tmore_energy) return;
    for (int32_t i = 1; i <= neb.nimage; ++i)
      if (!BackSlot(i, Column(i))) rv_fail("Error in i->x coordinate conversion after qTS");
    // The displaced path needs a complete new round of evaluations, which starts again at image 1.
    neb.iimage = 1;
    std::copy(Column(1), Column(1) + glob.nvar, glob.xcoords.data());
    return;
  }
  if (glob.imicroiter < 2) rv_neb_improved_tangent_neb();
}

// ---- Band forces -----------------------------------------------------------------------------

void rv_neb_improved_tangent_neb() {
  // Turns the true gradients of all images into band forces. Path images occupy slots 1 to N and
  // the climbing image slot c. The order matters: segments give the tangents, path tangents give
  // that of the climbing image, and only then are the gradients projected and the freezing
  // decided.
  const int32_t nv = neb.varperimage, N = neb.nimage - 1, c = neb.nimage;
  neb.cycle += 1;
  std::vector<double> path(static_cast<size_t>(nv) * neb.nimage, 0.0);
  std::vector<double> dist(static_cast<size_t>(neb.nimage) + 1, 0.0), ftan(dist), fper(dist),
      dwork(dist);
  auto seg = [&](int32_t i) { return path.data() + static_cast<size_t>(i - 1) * nv; };

  // Freezing is decided afresh in each cycle. A frozen interior image has kept its gradient, but
  // its tangent changes when its neighbours move, so it may become active again.
  if (neb.tfreeze)
    for (int32_t i = 1; i <= N; ++i) neb.frozen(i) = 0;
  for (int32_t i = 1; i < N; ++i) {
    const double *a = Slice(glob.icoords, i), *b = Slice(glob.icoords, i + 1);
    double* p = seg(i);
    for (int32_t e = 0; e < nv; ++e) p[e] = glob.iweight(e + 1) * (b[e] - a[e]);
    dist[i] = Norm(p, nv);
    const double *g0 = Slice(neb.igradient, i), *g1 = Slice(neb.igradient, i + 1);
    double w = 0.0;
    for (int32_t e = 0; e < nv; ++e) w += p[e] * (g1[e] + g0[e]);
    dwork[i + 1] = 0.5 * w;
  }

  const auto& E = neb.ene;
  for (int32_t i = 1; i <= N; ++i) {
    double* t = Slice(neb.tau, i);
    if (i == 1 || i == N) {
      std::copy(seg(i == 1 ? 1 : N - 1), seg(i == 1 ? 1 : N - 1) + nv, t);
    } else if (E(i + 1) > E(i) && E(i) > E(i - 1)) {
      std::copy(seg(i), seg(i) + nv, t);
    } else if (E(i + 1) < E(i) && E(i) < E(i - 1)) {
      std::copy(seg(i - 1), seg(i - 1) + nv, t);
    } else {
      const double up = std::fabs(E(i + 1) - E(i)), down = std::fabs(E(i - 1) - E(i));
      const double dmax = std::max(up, down), dmin = std::min(up, down);
      // At an extremum both segments count, the one to the higher neighbour with the larger
      // weight. Energies 1, 3, 2 give differences of 2 and 1, so the forward segment is weighted 2
      // and the backward one 1. Three equal energies would give a zero tangent, hence the equal
      // weights in the next line.
      double fwd = E(i - 1) > E(i + 1) ? dmin : dmax, back = E(i - 1) > E(i + 1) ? dmax : dmin;
      if (fwd == 0.0 && back == 0.0) fwd = back = 1.0;
      for (int32_t e = 0; e < nv; ++e) t[e] = seg(i)[e] * fwd + seg(i - 1)[e] * back;
    }
    Normalise(t, nv);
  }

  if (neb.nearimage < 1) {
    if (printl > 1) std::printf("No climbing image used in cycle %7d\n", neb.cycle);
  } else {
    const double* y = Slice(glob.icoords, c);
    int32_t nearest = -1, second = -1;
    double dnear = 1.0e90, dnext = 1.0e90;
    for (int32_t i = 1; i <= N; ++i) {
      const double* x = Slice(glob.icoords, i);
      double d = 0.0;
      for (int32_t e = 0; e < nv; ++e) d += (y[e] - x[e]) * (y[e] - x[e]);
      if (d < dnear) {
        second = nearest, dnext = dnear;
        nearest = i, dnear = d;
      } else if (d < dnext) {
        second = i, dnext = d;
      }
    }
    neb.nearimage = nearest;
    double* tc = Slice(neb.tau, c);
    const double *tn = Slice(neb.tau, nearest), *ts = Slice(neb.tau, second);
    // The weights are crossed so that the nearer image counts more: squared distances of 1 and 3
    // weight the nearest tangent with 3 and the second with 1. If the climbing image coincides
    // with a path image, it takes over that image's tangent.
    for (int32_t e = 0; e < nv; ++e) tc[e] = tn[e] * dnext + ts[e] * dnear;
    Normalise(tc, nv);
    dist[c] = std::sqrt(dnear);
    if (printl > 1)
      std::printf("Climbing image in cycle %7d is closest to image %4d (next: %4d)\n", neb.cycle,
                  nearest, second);
  }

  bool reached = true;
  for (int32_t i = 2; i <= N - 1; ++i) {
    double* g = Slice(glob.igradient, i);
    const double* t = Slice(neb.tau, i);
    std::copy(Slice(neb.igradient, i), Slice(neb.igradient, i) + nv, g);
    // Only the part of the true gradient perpendicular to the path is kept. The force norm and
    // both thresholds are taken from it before the spring is added, so uneven spacing does not
    // keep an image from freezing.
    const double along = Dot(t, g, nv);
    for (int32_t e = 0; e < nv; ++e) g[e] -= t[e] * along;
    fper[i] = Rms(g, nv);
    const double largest = AbsMax(g, nv);
    if (largest > neb.tolclimb && !neb.tclimb) reached = false;
    // The sign is that of a gradient. With lengths 2 before and 1 behind the image the term is +k
    // along the tangent, and a downhill step moves the image back towards its farther neighbour,
    // evening out the spacing.
    const double spring = neb.k * (dist[i - 1] - dist[i]);
    if (neb.tfreeze && largest <= neb.tolfreeze) {
      neb.frozen(i) = 1;
      std::fill(g, g + nv, 0.0);
    } else {
      for (int32_t e = 0; e < nv; ++e) g[e] += t[e] * spring;
    }
    ftan[i] = spring;
  }
  // Setting tclimb asks rv_neb_itox to spawn the climbing image. It stays set through later cycles
  // unless rv_neb_itox finds no interior maximum and clears it.
  if (reached) neb.tclimb = 1;

  if (neb.nearimage >= 1) {
    double* g = Slice(glob.igradient, c);
    const double* t = Slice(neb.tau, c);
    // Once a climbing image exists, convergence is judged by its energy, gradient and step instead
    // of those of the band.
    convergence_set_info("of NEB climbing image", nv, neb.ene(c), g, Slice(glob.step, c));
    rv_formstep_set_tsmode(1, -1, &neb.ene(c));
    rv_formstep_set_tsmode(glob.nvar, 0, Column(c));
    rv_formstep_set_tsmode(nv, 11, t);
    ftan[c] = Dot(t, g, nv);
    // Subtracting the tangential part twice reverses it: a component of 0.3 becomes -0.3, so
    // minimising moves the image uphill along the path and downhill across it. No spring acts on
    // this image. Adding the part back once, as done below, leaves the perpendicular force for the
    // report.
    for (int32_t e = 0; e < nv; ++e) g[e] -= 2.0 * ftan[c] * t[e];
    std::vector<double> p(static_cast<size_t>(nv));
    for (int32_t e = 0; e < nv; ++e) p[e] = g[e] + ftan[c] * t[e];
    fper[c] = Rms(p.data(), nv);
  } else {
    // Without a climbing image the highest path image and its tangent are passed on as the
    // estimate of the transition state.
    int32_t m = 1;
    for (int32_t i = 2; i <= N; ++i)
      if (neb.ene(i) > neb.ene(m)) m = i;
    rv_formstep_set_tsmode(1, -1, &neb.ene(m));
    rv_formstep_set_tsmode(glob.nvar, 0, Column(m));
    rv_formstep_set_tsmode(nv, 11, Slice(neb.tau, m));
  }

  if (neb.mode == 2) {
    if (!neb.tfreeze) rv_fail("NEB: mode=2 and tfreeze=false is invalid");
    for (int32_t i : {1, N}) {
      neb.frozen(i) = 1;
      std::fill(Slice(glob.igradient, i), Slice(glob.igradient, i) + nv, 0.0);
    }
  } else {
    // The ends feel no spring: mode 0 keeps their full gradient, so they can slide into the
    // minima, and mode 1 removes the part along the path.
    for (int32_t i : {1, N}) {
      double* g = Slice(glob.igradient, i);
      if (neb.mode == 1) {
        const double* t = Slice(neb.tau, i);
        const double along = Dot(t, g, nv);
        for (int32_t e = 0; e < nv; ++e) g[e] -= t[e] * along;
      }
      fper[i] = Rms(g, nv);
    }
    if (neb.tfreeze)
      for (int32_t i : {1, N}) {
        double* g = Slice(glob.igradient, i);
        // Unlike the interior images, the ends are judged on glob.igradient, which was zeroed when
        // they were skipped as frozen. An end that has frozen once therefore passes this test
        // again in later cycles.
        if (AbsMax(g, nv) <= neb.tolfreeze) {
          neb.frozen(i) = 1;
          std::fill(g, g + nv, 0.0);
        }
      }
  }

  if (neb.tallfrozen) {
    std::fill(Slice(glob.igradient, 1), Slice(glob.igradient, N) + nv, 0.0);
  } else {
    bool all = true;
    for (int32_t i = 1; i <= N; ++i) all = all && neb.frozen(i);
    // A band that comes down to the climbing threshold and freezes in the same cycle is not a
    // band without a transition state: the climbing image is spawned from it after this step
    // and goes on alone. Until then the test judges the true gradient of the image it starts
    // from, so the run cannot end here, whichever of the two thresholds rounding lets the
    // band's last image pass first.
    const int32_t spawn = all && neb.frozen(c) && neb.tclimb && glob.imicroiter <= 1 ? SpawnSlot() : 0;
    if (spawn > 0) {
      convergence_set_info("of NEB highest image", nv, neb.ene(spawn), Slice(neb.igradient, spawn),
                           Slice(glob.step, spawn));
    } else if (all) {
      neb.tallfrozen = 1;
      if (neb.frozen(c)) {
        // The run ends as converged without a transition state: said at every print level.
        std::printf("All images are frozen and no climbing image exists.\n");
        std::printf("Either the climbing image threshold was not reached or the path is monotonic.\n");
        std::printf("Maximum gradient component converged to the frozen image tolerance of %10.4E\n",
                    neb.tolfreeze);
        // Zero gradient and step and an unchanged energy are handed to the convergence test, so
        // that the run ends here.
        glob.igradient.fill(0.0);
        glob.step.fill(0.0);
        std::vector<double> zeros(static_cast<size_t>(nv), 0.0);
        convergence_set_info("", nv, glob.conv_oldenergy, zeros.data(), zeros.data());
      } else {
        if (printl > 1) std::printf("All images but the climbing image are frozen\n");
        if (neb.nearimage < 0) rv_fail("All images frozen and no climbing image present");
        std::fill(Slice(glob.igradient, 1), Slice(glob.igradient, N) + nv, 0.0);
        // From here on the climbing image alone moves, so the optimiser's history from the whole
        // band no longer fits.
        rv_formstep_restart();
      }
    }
  }

  if (printl > 3) {
    std::printf("NEB Report\n");
    std::printf("             Energy       F_tang    F_perp     Dist\n");
    for (int32_t i = 1; i <= N; ++i)
      std::printf("Img %4d%15.7f%10.5f%10.5f%10.5f  %s\n", i, neb.ene(i), ftan[i], fper[i], dist[i],
                  neb.frozen(i) ? " frozen" : "");
    if (neb.nearimage > 0)
      std::printf("Cimg%4d%15.7f%10.5f%10.5f%10.5f\n", neb.nearimage, neb.ene(c), ftan[c], fper[c],
                  dist[c]);
    double total = 0.0;
    for (int32_t i = 1; i <= N - 1; ++i) total += dist[i];
    std::printf("Total path length %10.5f\n", total);
  }

  // Element 0 of the work arrays is unused, hence the offsets; the callee sees nimage entries with
  // the climbing image last.
  rv_put_neb(neb.ene.data(), neb.xcoords.data(), dist.data() + 1, ftan.data() + 1, fper.data() + 1);
}

// ---- Images out ------------------------------------------------------------------------------

void rv_neb_itox(int32_t& iimage) {
  // Prepares the next round of evaluations: spawns the climbing image if it is due, converts the
  // active images to Cartesians and puts the first active one into glob.xcoords.
  const int32_t nv = neb.varperimage, n = neb.nimage;
  if (neb.tclimb && neb.frozen(n) && glob.imicroiter <= 1) {
    const int32_t K = SpawnSlot();
    const auto& e = neb.ene;
    // Clearing the request makes the force routine test the climbing threshold again in the next
    // cycle, by which time the maximum may have moved inside the path.
    if (K == 0) neb.tclimb = 0;
    if (!neb.tclimb) {
      if (printl > 3)
        std::printf("No climbing image spawned because the energy maximum is an endpoint of the path\n");
    } else {
      if (printl > 3) std::printf("Spawning climbing image\n");
      // Puts a parabola through the energies of slots K - 1, K and K + 1 at x = 0, 1 and 2 and
      // takes its top. Energies 1, 3, 2 give a = -1.5, b = 3.5 and x = 1.167, so the climbing
      // image is made of 83.3% of image K and 16.7% of image K + 1. As K is not below its
      // neighbours, x lies between 0.5 and 1.5 and both weights between 0 and 1.
      const double a = ((e(K - 1) - e(K)) + (e(K + 1) - e(K))) / 2.0;
      const double b = (e(K + 1) - e(K - 1)) / 2.0 - 2.0 * a;
      const double x = -b / (2.0 * a);
      // Weights of the two slots the climbing image is mixed from.
      int32_t lo = K, hi = K;
      double wlo = 1.0, whi = 0.0;
      // Equal energies give a = 0 and no top; the starting weights then make a plain copy of image
      // K, and x is not used.
      if (a >= 0.0) {
        if (printl > 3) std::printf("Initial climbing image is identical to image%4d\n", K);
      } else if (x > 1.0) {
        lo = K, hi = K + 1, wlo = 2.0 - x, whi = x - 1.0;
      } else {
        lo = K - 1, hi = K, wlo = 1.0 - x, whi = x;
      }
      if (a < 0.0 && printl > 3)
        std::printf("Initial climbing image is %5.1f%% of image %4d and %5.1f%% of image %4d\n",
                    100.0 * wlo, lo, 100.0 * whi, hi);
      double* q = Slice(glob.icoords, n);
      const double *ql = Slice(glob.icoords, lo), *qh = Slice(glob.icoords, hi);
      for (int32_t k = 0; k < nv; ++k) q[k] = wlo * ql[k] + whi * qh[k];
      double* col = Column(n);
      const double *cl = Column(lo), *ch = Column(hi);
      // The Cartesian mixture enters the conversion below as the structure the new slot starts
      // from.
      for (int32_t k = 0; k < glob.nvar; ++k) col[k] = wlo * cl[k] + whi * ch[k];
      rv_formstep_restart();
      neb.frozen(n) = 0;
      neb.nearimage = K;
    }
  }

  if (neb.iimage != neb.nimage) std::printf(" Warning, NEB images have been tampered with!\n");

  // The conversion works on a copy, so that one failing image leaves all of neb.xcoords at the
  // previous, consistent structures. The rebuild below needs them.
  std::vector<double> work(neb.xcoords.data(), neb.xcoords.data() + neb.xcoords.size());
  bool ok = true;
  for (int32_t i = 1; i <= n && ok; ++i) {
    if (neb.tfreeze && neb.frozen(i)) continue;
    ok = BackSlot(i, work.data() + static_cast<size_t>(i - 1) * glob.nvar);
  }
  if (ok) {
    std::copy(work.begin(), work.end(), neb.xcoords.data());
  } else {
    Array<logical> flags;
    allocate_l1(flags, n);
    flags.fill(1);
    if (printl > 1)
      std::printf("HDLC coordinate breakdown. Recalculating HDLCs and restarting optimiser and NEB.\n");
    rv_hdlc_reset();
    rv_hdlc_create(glob.nat, neb.coreperimage, glob.atom_spec.data(), glob.micspec.data(),
                   glob.znuc.data(), n, neb.xcoords.data(), glob.weight.data());
    rv_hdlc_getweight(glob.nat, glob.nivar, neb.coreperimage, glob.micspec.data(),
                      glob.weight.data(), glob.iweight.data());
    for (int32_t i = 2; i <= n; ++i)
      for (int32_t k = 1; k <= nv; ++k) glob.iweight((i - 1) * nv + k) = glob.iweight(k);
    // The rebuilt coordinates are a new set of variables, so steps and gradients remembered in the
    // old ones cannot be used. The band continues from the structures it had before the failed
    // conversion.
    rv_formstep_restart();
    rv_neb_definepath(n, flags);
    deallocate_l1(flags);
  }

  // Evaluation starts at the first image that is not frozen. The frozen ones before it get their
  // zero force here, as rv_neb_xtoi only treats those behind the image it files.
  if (neb.tfreeze) {
    for (int32_t i = 1; i <= n; ++i) {
      if (!neb.frozen(i)) {
        neb.iimage = i;
        break;
      }
      std::fill(Slice(glob.igradient, i), Slice(glob.igradient, i) + nv, 0.0);
    }
  } else {
    neb.iimage = 1;
  }
  iimage = neb.iimage;
  std::copy(Column(neb.iimage), Column(neb.iimage) + glob.nvar, glob.xcoords.data());
}

// ---- Kink correction of a step ---------------------------------------------------------------

void rv_neb_checkstep() {
  const int32_t nv = neb.varperimage, n = neb.nimage;
  // An image that is not evaluated again must not move, or its stored energy and gradient would no
  // longer belong to its position.
  for (int32_t m = 1; m <= n; ++m)
    if (neb.frozen(m)) std::fill(Slice(glob.step, m), Slice(glob.step, m) + nv, 0.0);
  if (glob.icoord == 190 || glob.imicroiter == 2) return;
  // P(m): image m after the step.
  const auto P = [&](int32_t m, int32_t e) {
    return glob.icoords(neb.cstart(m) + e) + glob.step(neb.cstart(m) + e);
  };
  const auto angle = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    std::vector<double> u(static_cast<size_t>(nv)), v(static_cast<size_t>(nv));
    for (int32_t e = 0; e < nv; ++e) {
      u[e] = glob.iweight(e + 1) * (P(b, e) - P(a, e));
      v[e] = glob.iweight(e + 1) * (P(d, e) - P(c, e));
    }
    const double cosine = (Dot(u.data(), v.data(), nv) / Norm(u.data(), nv)) / Norm(v.data(), nv);
    // Rounding can push the cosine of parallel segments just above 1, where acos is undefined;
    // this counts as no bend.
    return cosine >= 1.0 ? 0.0 : std::acos(cosine);
  };
  std::vector<int32_t> mark(static_cast<size_t>(n) + 1, 0);
  for (int32_t i = 2; i <= n - 2; ++i) {
    if (neb.mode == 2 && (i == 2 || i == n - 2)) continue;
    // An angle above 90 degrees between the segments before and behind an image means that the
    // path would turn back on itself after the step. In mode 2 the images next to the fixed ends
    // are exempt.
    if (angle(i - 1, i, i, i + 1) > pi / 2.0) mark[i] = 1;
  }
  for (int32_t i = 2; i <= n - 2; ++i) {
    if (!mark[i] || i == neb.nearimage) continue;
    std::printf(" -------- Path corrections -----------\n");
    int32_t j = i + 1;
    // Gathers a run of neighbouring marked images so that it is straightened as a whole. Their
    // marks are cleared to keep the outer loop from treating them again; the image nearest to the
    // climbing image ends the run.
    while (j <= n - 2 && mark[j] && j != neb.nearimage) {
      mark[j] = 0;
      ++j;
    }
    std::vector<double> left(static_cast<size_t>(nv)), right(static_cast<size_t>(nv));
    for (int32_t e = 0; e < nv; ++e) left[e] = P(i - 1, e), right[e] = P(j, e);
    for (int32_t k = i; k <= j - 1; ++k) {
      // With images 3 and 4 marked, i is 3 and j is 5, and the two are placed at 1/3 and 2/3 of
      // the line from image 2 to image 5. The end points were stored before the steps are
      // overwritten, and the step is whatever leads from the present position to the line.
      const double f = static_cast<double>(k - (i - 1)) / (j - (i - 1));
      for (int32_t e = 0; e < nv; ++e)
        glob.step(neb.cstart(k) + e) =
            (1.0 - f) * left[e] + f * right[e] - glob.icoords(neb.cstart(k) + e);
    }
  }
}

// ---- The band as a string --------------------------------------------------------------------

void string_get_tau() {
  // Computes tangents from a smooth curve instead of single segments: each variable is splined
  // over the path parameter, which runs evenly from 0 to 1 over the path images, and the
  // derivatives at the images are normalised.
  const int32_t n = neb.nimage - 1, nv = neb.varperimage;
  spline_init(n, nv);
  std::vector<double> pos(static_cast<size_t>(n)), val(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) pos[i - 1] = static_cast<double>(i - 1) / (neb.nimage - 2);
  for (int32_t v = 1; v <= nv; ++v) {
    for (int32_t i = 1; i <= n; ++i) val[i - 1] = glob.icoords(neb.cstart(i) + v - 1);
    spline_create(v, pos.data(), val.data());
    for (int32_t i = 1; i <= n; ++i) {
      double y, dy, d2y;
      spline_get(v, pos[i - 1], y, dy, d2y);
      neb.tau(neb.cstart(i) + v - 1) = dy;
    }
  }
  spline_destroy();
  for (int32_t i = 1; i <= n; ++i) Normalise(Slice(neb.tau, i), nv);
}

void string_reparametrise(const Array<logical>& treduce) {
  // Spreads the images evenly along the string after a step. A spline through the retained images
  // is measured by length, the target position of each image that is not frozen is looked up on
  // it, and glob.step is replaced by the way there. Images flagged in treduce do not shape the
  // curve, but are placed on it.
  const int32_t n = neb.nimage - 1, nv = neb.varperimage;
  const auto s = [&](int32_t i) { return static_cast<double>(i - 1) / (neb.nimage - 2); };
  if (printl > 3) std::printf("Reparametrising string\n");
  int32_t m = 0;
  for (int32_t i = 1; i <= n; ++i) {
    if (treduce(i))
      std::printf("Image%4d is reset to string\n", i);
    else
      ++m;
  }
  std::printf(" Number of images considered for the string:%12d\n", m);
  spline_init(m, nv);
  std::vector<double> pos, val;
  // Retained images keep their original parameter, so a left-out image leaves a gap that the
  // spline bridges.
  for (int32_t i = 1; i <= n; ++i)
    if (!treduce(i)) pos.push_back(s(i));
  for (int32_t v = 1; v <= nv; ++v) {
    val.clear();
    for (int32_t i = 1; i <= n; ++i) {
      if (treduce(i)) continue;
      const int32_t j = neb.cstart(i) + v - 1;
      val.push_back(glob.icoords(j) + glob.step(j));
    }
    spline_create(v, pos.data(), val.data());
  }
  const auto point = [&](double x, std::vector<double>& c) {
    for (int32_t v = 1; v <= nv; ++v) {
      double dy, d2y;
      spline_get(v, x, c[v - 1], dy, d2y);
    }
  };
  std::vector<double> length(300, 0.0), a(static_cast<size_t>(nv)), b(static_cast<size_t>(nv));
  // Tabulates the length of the curve at 300 evenly spaced parameters by adding up short chords;
  // length[k - 1] belongs to x = (k - 1) / 299.
  for (int32_t k = 2; k <= 300; ++k) {
    const double x = (k - 1) / 299.0;
    point(x, a);
    point(x - 1.0 / 299.0, b);
    double d = 0.0;
    for (int32_t v = 0; v < nv; ++v) d += (a[v] - b[v]) * (a[v] - b[v]);
    length[k - 1] = length[k - 2] + std::sqrt(d);
  }
  if (printl > 3) std::printf("Length of the string %10.5f\n", length[299]);
  std::vector<double> length_img(static_cast<size_t>(n) + 1, 0.0);
  for (int32_t i = 1; i <= n; ++i) {
    // Reads the length at an image from the table by linear interpolation. With 5 path images,
    // image 2 has s = 0.25 and p = 74.75, which mixes entries 74 and 75 with weights 0.25 and
    // 0.75. The last image falls on entry 299 exactly and must not read beyond it.
    const double p = s(i) * 299.0;
    const int32_t k = static_cast<int32_t>(p) + 1;
    const double f = p - (k - 1);
    length_img[i] = k == 300 ? length[299] : (1.0 - f) * length[k - 1] + f * length[k];
  }
  int32_t prev = 1;
  for (int32_t i = 1; i <= n; ++i) {
    if (neb.frozen(i)) {
      prev = i;
      continue;
    }
    int32_t next = n;
    for (int32_t j = i + 1; j <= n; ++j)
      if (neb.frozen(j)) {
        next = j;
        break;
      }
    // Frozen images act as fixed points, and those between them share the length evenly: with
    // images 1 and 5 frozen, image 2 aims at a quarter of the way. Where no frozen image is found,
    // the ends of the string take that role.
    const double t = next == prev ? 0.0 : static_cast<double>(i - prev) / (next - prev);
    const double target = (1.0 - t) * length_img[prev] + t * length_img[next];
    int32_t k = 300;  // a target beyond the table by rounding takes the last sample
    for (int32_t q = 1; q <= 300; ++q)
      if (length[q - 1] >= target) {
        k = q;
        break;
      }
    // Inverts the table. Entry k - 1 is the first to reach the target, so the target lies in the
    // interval before it; halfway through the interval for k = 76 this gives x = 74.5 / 299.
    const double x = k == 1 ? 0.0
                            : ((target - length[k - 2]) / (length[k - 1] - length[k - 2]) + k - 2) / 299.0;
    point(x, a);
    for (int32_t v = 1; v <= nv; ++v) {
      const int32_t j = neb.cstart(i) + v - 1;
      // Only the step is changed, so that the caller's usual addition of the step brings the image
      // onto the string.
      glob.step(j) = a[v - 1] - glob.icoords(j);
    }
  }
  for (int32_t i = 1; i <= n; ++i)
    std::printf("Img %3d Step lenth:%10.5f\n", i, Norm(Slice(glob.step, i), nv));
  spline_destroy();
}

}  // namespace rivevu
