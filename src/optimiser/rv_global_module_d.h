// The library-wide records: `glob` (settings, sizes and shared arrays) and `stat` (run
// counters), the print levels and the constant pi. One instance of each per process.
//
// Names follow the library's own records. Three module values are renamed because C++ keeps
// their names for itself: the print level of files and geometry hand-back is `printf_level`,
// and the library's two output units are the C streams stdout and stderr themselves.
#pragma once

#include <cstdint>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct glob_type {
  int32_t nvar = 0;
  int32_t nat = 0;
  double tolerance = 0.0;
  double etolerance = 0.0;
  double energy = 0.0;
  double oldenergy = 0.0;
  logical oldenergy_set = 0;
  logical arrays_allocated = 0;
  logical atoms_input = 0;
  int32_t maxcycle = 0;
  int32_t maxeval = 0;
  double distort = 0.0;
  logical massweight = 0;
  int32_t dump_limit = 0;
  logical conv_oldenergy_set = 0;
  double conv_oldenergy = 0.0;
  int32_t task = 0;
  int32_t iopt = 0;
  int32_t iline = 0;
  int32_t imultistate = 0;
  logical needcoupling = 0;
  int32_t imicroiter = 0;
  double maxstep = 0.0;
  double scalestep = 0.0;
  logical step_accepted = 0;
  int32_t lbfgs_memory = 0;
  double temperature = 0.0;
  int32_t nzero = 0;
  int32_t iqts = 0;
  double timestep = 0.0, friction_start = 0.0, friction_factor = 0.0, friction_increase = 0.0;
  int32_t state_lower = 0, state_upper = 0;
  double penalty_c1 = 0.0, penalty_c2 = 0.0, projection_c3 = 0.0, projection_c4 = 0.0;
  double ln_t1 = 0.0, ln_t2 = 0.0;
  int32_t update = 0;
  int32_t maxupdate = 0;
  double delta = 0.0;
  double soft = 0.0;
  int32_t inithessian = 0;
  int32_t carthessian = 0;
  logical relative_coords2 = 0;
  double minstep = 0.0;
  int32_t icoord = 0;
  int32_t nivar = 0;
  logical has_coords2 = 0;
  int32_t nimage = 0;
  double neb_spring = 0.0;
  double neb_climb = 0.0;
  double neb_freeze = 0.0;
  int32_t maxrot = 0;
  double tolrot = 0.0;
  int32_t ncons = 0;
  int32_t nconn = 0;
  logical havehessian = 0;
  int32_t dump = 0;
  int32_t restart = 0;
  int32_t nfail = 0;
  int32_t pop_size = 0;
  double pop_radius = 0.0, pop_contraction = 0.0, pop_gtol = 0.0, pop_rtol = 0.0;
  int32_t pop_strategy = 0, pop_maxcycle = 0, pop_initsize = 0, pop_reset = 0;
  double pop_mutation = 0.0, pop_death = 0.0, pop_gscale = 0.0;
  int32_t pop_nsave = 0;
  int32_t nprocs = 1;
  int32_t ntasks = 1;
  int32_t nprocs_task = 1;
  int32_t iproc = 0;
  int32_t iproc_task = 0;
  int32_t mytask = 0;
  logical eval_all = 0;
  logical dotask = 1;
  Array<double> xcoords;    // (3, nat)
  Array<double> xcoords2;   // (3, nat, nframe)
  Array<double> xgradient;  // (3, nat)
  Array<int32_t> znuc;      // (nat)
  Array<double> weight;     // (nat)
  Array<double> iweight;    // (nivar)
  Array<double> mass;       // (nat)
  Array<double> icoords;    // (nivar)
  Array<double> igradient;  // (nivar)
  Array<double> ihessian;   // (nivar, nivar), Hessian code only
  Array<double> step;       // (nivar)
  Array<int32_t> atom_spec;      // (nat)
  Array<int32_t> icons;     // (5, ncons)
  Array<int32_t> iconn;     // (2, nconn)
  Array<int32_t> micspec;   // (nat)
  int32_t nicore = 0;
  int32_t max_micro = 0;
  logical corr_fit = 0;
  Array<double> x0corr, g0corr;  // (3, nat, nimage)
  Array<double> e0corr;          // (nimage)
  // The two electronic states of a multistate search: energies (lower, upper), gradients
  // (3, nat, 2) and coupling gradient (3, nat; 1 x 1 for the penalty function).
  Array<double> msenergy, msgradient, mscoupling;
  // Sample radius and its tolerance per component of a population search (nivar).
  Array<double> po_radius, po_tolerance_r;
  // The host's factors of that radius and tolerance per component (a single 1.0 when the host
  // passes none).
  Array<double> po_radius_scaling;
};

struct stat_type {
  int32_t nenergy = 0;
  int32_t nenergy_local = 0;
  int32_t ncycle = 0;
  int32_t naccepted = 0;
  int32_t nmicro_cycle = 0;
  int32_t nmicro = 0;
  int32_t nmicro_accepted = 0;
};

inline glob_type glob;
inline stat_type stat;
inline int32_t printl = 0;
inline int32_t printf_level = 0;
inline double pi = 0.0;

// Instanton paths and rates hold glob.mass in electron masses; the thermal analysis and the
// harmonic rates (codes 11 and 13) keep the host's amu.
inline bool glob_mass_in_electron_masses() {
  return (glob.icoord == 190 || glob.icoord == 390) && glob.iopt != 11 && glob.iopt != 13;
}

void rv_allocate_glob(int32_t nvarin, int32_t nvarin2, int32_t natom_spec, const double* coords,
                      const double* coords2, const int32_t* atom_spec, int32_t nz, int32_t nframe,
                      int32_t nmass, int32_t nweight, int32_t n_po_scaling);
void rv_deallocate_glob();
void rv_stat_reset();
void rv_report(logical restarted);

}  // namespace rivevu
