// The nudged elastic band (coordinate codes 100 to 199): a chain of image slots between the
// start and end structures, evaluated one image per energy evaluation, with improved-tangent
// forces, frozen images and a climbing image in the last slot. Slot i owns the slice
// cstart(i)..cend(i) of the optimisation vectors and column i of xcoords.
#pragma once

#include <cstdint>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct neb_type {
  int32_t nimage = 0;
  int32_t iimage = 0;
  int32_t varperimage = 0;
  int32_t coreperimage = 0;
  int32_t cycle = 0;
  int32_t nearimage = 0;  // band image nearest to the climbing image; below 1: none
  int32_t mode = 0;       // end images: 0 true gradient, 1 perpendicular, 2 fixed
  double k = 0.0;
  logical tclimb = 0;
  double tolfreeze = 0.0;
  double tolclimb = 0.0;
  logical tallfrozen = 0;
  Array<double> ene;       // (nimage)
  Array<int32_t> cstart;   // (nimage)
  Array<int32_t> cend;     // (nimage)
  logical tfreeze = 0;
  Array<logical> frozen;   // (nimage)
  Array<double> igradient;  // (nivar): the true internal gradient of every image
  Array<double> tau;        // (nivar)
  Array<double> xcoords;    // (3 nat, nimage)
  logical tcartesian = 0;
};

inline neb_type neb;

void rv_neb_init(int32_t nimage, int32_t icoord);
void rv_neb_xtoi(bool& tmore_energy, int32_t& iimage);
void rv_neb_checkstep();
void rv_neb_itox(int32_t& iimage);
void rv_neb_destroy();

// The initial path through the structures in the flagged slots; with every slot flagged only
// the internal vectors are recomputed from the Cartesian columns.
void rv_neb_definepath(int32_t nimage, Array<logical>& useimage);
// Band forces from the true gradients of the evaluated images.
void rv_neb_improved_tangent_neb();

// The band as a string of cubic splines: tangents from its derivative, and steps that space the
// stepped images evenly in arc length (images with treduce set are placed but not fitted).
void string_get_tau();
void string_reparametrise(const Array<logical>& treduce);

}  // namespace rivevu
