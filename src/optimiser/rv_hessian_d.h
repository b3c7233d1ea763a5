// The Hessian state of the optimisers that need second derivatives (transition-state search,
// Newton-Raphson, Lagrange-Newton, the Hessian-only runs) and the routines that provide, build,
// update and use that Hessian. The Hessian itself is glob.ihessian, valid while
// glob.havehessian is set; this record holds its bookkeeping. The step former's set-up
// allocates the arrays and its tear-down frees them.
#pragma once

#include <cstdint>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct hessian_module {
  int32_t nihvar = 0;          // order of the Hessian: nivar, or nicore with microiterations
  double soft = 0.0;           // eigenvalue threshold of soft modes
  double minstep = 0.0;        // an update is skipped when s.s does not exceed this
  bool twopoint = false;       // central (two evaluations per row) finite differences
  bool fd_hess_running = false;  // the next evaluation is at a displaced geometry
  int32_t numfd = 0;           // rows of the running finite-difference run
  int32_t iivar = 0;           // variable or mode displaced at the current point, 1..numfd
  int32_t direction = 0;       // +1 at +delta, -1 at -delta
  double storeenergy = 0.0;    // energy at the reference geometry of the run
  Array<double> storegrad;     // gradient there (nihvar)
  bool fracrec = false;        // the next run recomputes only the lowest eigenmodes
  int32_t iupd = 0;            // updates applied since the Hessian was built
  Array<double> oldc;          // coordinates of the last step's start point (nihvar)
  Array<double> oldgrad;       // gradient there (nihvar)
  Array<double> eigval;        // eigenvalues of the last diagonalisation, ascending (nihvar)
  Array<double> eigvec;        // their eigenvectors, one per column (nihvar, nihvar)
  int32_t follow = 0;          // mode following of the transition-state step
  int32_t tsmode = 0;          // eigenmode followed as the transition mode
  Array<double> tsvector;      // the followed transition mode (transition-state search only)
  bool tsvectorset = false;
};

inline hessian_module rv_hessian;

// A Hessian for this cycle: from the host, a file, a unit matrix, finite differences, a
// diagonal estimate or an update of the present one. trerun_energy: the coordinates were moved
// to a displaced geometry that must be evaluated first; tconverged: the geometry is converged
// and no Hessian was built.
void rv_makehessian(bool& trerun_energy, bool& tconverged);

// Powell (1), Bofill (2) or BFGS (3) update of hess (nvar x nvar) by glob.update; discards the
// Hessian (present false) after glob.maxupdate updates or when updates are off.
void rv_hessian_update(int32_t nvar, const double* coords, const double* oldcoords,
                       const double* gradient, const double* oldgradient, double* hess,
                       bool& present, bool& fracrec, bool& updated);

// One pass of a finite-difference Hessian of the first n internal coordinates by
// glob.inithessian (3 diagonal, other values full) from `gradient` into the n x n matrix hess;
// true when the coordinates were moved to a displaced structure, which is then evaluated.
bool rv_finite_difference_step(int32_t n, bool fracrec, double* gradient, double* hess,
                               bool& present);

// Resumable finite-difference Hessian, one evaluation per call; present is set on the call
// that completes it. A fractional run recomputes only the lowest eigenmodes of hess.
void rv_fdhessian(int32_t n, bool fracrec, double& energy, double* coords, double* gradient,
                  double* hess, bool& present);

// Diagonal Hessian from one displaced gradient, in two calls around that evaluation.
void rv_diaghessian(int32_t nvar, double& energy, double* coords, double* gradient, double* hess,
                    bool& present);

// One partitioned rational-function step: uphill along the transition mode, downhill along
// the others.
void rv_prfo_step(int32_t n, const double* coords, const double* gradient, const double* hessian,
                  double* step);

// Eigenvalues of the Hessian with overall translation and rotation projected out (mass-weighted
// Cartesians); tok is false when the projection fell back to the unprojected eigenvalues.
void rv_thermal_project(int32_t& npmodes, double* peigval, bool& tok);

// Central differences of the first diagonal Hessian element over nine step sizes, one
// evaluation per call; trerun_energy is false once the table is complete.
void rv_test_delta(bool& trerun_energy);

}  // namespace rivevu
