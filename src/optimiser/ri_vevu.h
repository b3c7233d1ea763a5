// The optimiser library's one public header: the entry `ri_vevu` and the host routines that
// the library calls back. Every argument travels by pointer; texts travel as characters plus a
// count, without a terminating zero. Integers and flags are 32-bit, reals double. Atom numbers
// inside records and image numbers are 1-based. The library converts no units: it works in the
// host's length, energy and energy-per-length units.
#pragma once

#include <cstdint>

extern "C" {

// Runs one complete optimisation. nvarin: values in the start geometry (3 per atom); nvarin2:
// values of the second array (further geometries, weights, masses); natom_spec: integers of the
// per-atom and record array; master: nonzero when this process may print.
void ri_vevu(const int32_t* nvarin, const int32_t* nvarin2, const int32_t* natom_spec,
             const int32_t* master);

// ---- Host routines (implemented by the host, called by the library) ----------------------

// The parameter hand-over. Positions (1-based) as the comments number them; the first three
// are inputs, the host fills the others it wants to set and leaves the rest as the library
// preset them (an unset marker or a preset value).
void rv_get_params(const int32_t* nvarin, const int32_t* nvarin2, const int32_t* natom_spec,  // 1-3
                   double* coords, double* coords2, int32_t* atom_spec,                      // 4-6
                   int32_t* error_flag, double* tolerance, int32_t* printl,             // 7-9
                   int32_t* maxcycle, int32_t* maxeval, int32_t* atoms_flag,            // 10-12
                   int32_t* icoord, int32_t* iopt, int32_t* iline, double* maxstep,     // 13-16
                   double* scalestep, int32_t* lbfgs_memory, int32_t* nimage,           // 17-19
                   double* neb_spring, int32_t* dump, int32_t* restart, int32_t* nz,    // 20-23
                   int32_t* ncons, int32_t* nconn, int32_t* update, int32_t* maxupdate,  // 24-27
                   double* delta, double* soft, int32_t* inithessian,                   // 28-30
                   int32_t* carthessian, int32_t* relative_flag, int32_t* maxrot,       // 31-33
                   double* tolrot, int32_t* nframe, int32_t* nmass, int32_t* nweight,   // 34-37
                   double* timestep, double* friction_start, double* friction_factor,   // 38-40
                   double* friction_increase, int32_t* imultistate,                     // 41-42
                   int32_t* state_lower, int32_t* state_upper, double* penalty_c1,      // 43-45
                   double* penalty_c2, double* projection_c3, double* projection_c4,    // 46-48
                   double* ln_t1, double* ln_t2, int32_t* printf_level,                 // 49-51
                   double* etolerance, double* distort, int32_t* massweight_flag,       // 52-54
                   double* minstep, int32_t* dump_limit, int32_t* task,                 // 55-57
                   double* temperature, int32_t* pop_size, double* pop_radius,          // 58-60
                   double* pop_contraction, double* pop_rtol, double* pop_gtol,         // 61-63
                   int32_t* pop_strategy, int32_t* pop_maxcycle, int32_t* pop_initsize, // 64-66
                   int32_t* pop_reset, double* pop_mutation, double* pop_death,         // 67-69
                   double* pop_gscale, int32_t* pop_nsave, int32_t* ntasks,             // 70-72
                   int32_t* taskfarm_size, int32_t* n_po_scaling, double* neb_climb,    // 73-75
                   double* neb_freeze, int32_t* nzero, int32_t* coupling_request,       // 76-78
                   int32_t* iqts, int32_t* imicroiter, int32_t* max_micro,              // 79-81
                   int32_t* correction_flag);                                           // 82

// Energy and Cartesian gradient at coords. status: 0 on entry; nonzero on return means failure.
void rv_get_gradient(const int32_t* nvar, const double* coords, double* energy, double* gradient,
                     const int32_t* iimage, const int32_t* eval_mode, int32_t* status);

// A geometry handed back: mode 1 after every evaluation, 3 a transition state, 2 a transition
// state displaced along its mode.
void rv_put_coords(const int32_t* nvar, const int32_t* mode, const double* energy,
                   const double* coords, const int32_t* iproc);

// The values, targets and verdict of one convergence test.
void rv_put_conv(const int32_t* cycle, const double* energy, const double* energy_change,
                 const double* energy_target, const double* max_step,
                 const double* max_step_target, const double* rms_step,
                 const double* rms_step_target, const double* max_gradient,
                 const double* max_gradient_target, const double* rms_gradient,
                 const double* rms_gradient_target, const int32_t* converged);

// The band after one force evaluation: energies, geometries and per-image path data.
void rv_put_neb(const double* energies, const double* coords, const double* dist,
                const double* gtang, const double* gperp);

// The library's fatal error: the host ends the run and does not return.
void rv_error(const char* message, const int32_t* length);

// Called whenever the step former restarts.
void rv_update();

// Hessian and multistate hooks of features that the system does not have.
void rv_get_hessian(const int32_t* nvar, const double* coords, double* hessian, int32_t* status);
void rv_get_multistate_gradients(const int32_t* nvar, const double* coords, double* energy,
                                 double* gradient, double* coupling, const int32_t* needcoupling,
                                 const int32_t* iimage, int32_t* status);
}
