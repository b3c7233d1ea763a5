// The library entry: parameter exchange with the host and its checks, parameter defaults, the
// main optimisation cycle and the fatal-error routine.
#include "optimiser/ri-vevu_d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "optimiser/ri_vevu.h"
#include "optimiser/rv_checkpoint_d.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_dimer_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_linesearch_d.h"
#include "optimiser/rv_microiter_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_parallel_opt_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_scalestep_d.h"
#include "optimiser/rv_serial_d.h"
#include "optimiser/rv_thermal_d.h"
#include "optimiser/rv_task_d.h"
#include "optimiser/rv_time_d.h"
#include "optimiser/rv_util_d.h"

extern "C" void ri_vevu(const int32_t* nvarin, const int32_t* nvarin2, const int32_t* natom_spec,
                        const int32_t* master) {
  using namespace rivevu;
  glob.nfail = 0;
  rv_read_in(*nvarin, *nvarin2, *natom_spec, *master);
  rv_task();
  rv_deallocate_glob();
  const double zero = 0.0;
  rv_formstep_set_tsmode(1, -2, &zero);
  store_delete_all();
  clock_stop("TOTAL");
  time_report();
}

namespace rivevu {

void rv_read_in(int32_t nvarin, int32_t nvarin2, int32_t natom_spec, int32_t master) {
  pi = 3.141592653589793;
  time_init();
  clock_start("TOTAL");
  if (nvarin < 1) rv_fail("A positive number of variables is needed");

  // The library's own buffers; the host's arrays are never referenced after this routine.
  const int32_t size2 = nvarin2 > 1 ? nvarin2 : 1;
  const int32_t size_atom_spec = natom_spec > 1 ? natom_spec : 1;
  Array<double> coords, coords2;
  Array<int32_t> atom_spec;
  allocate_r1(coords, nvarin);
  allocate_r1(coords2, size2);
  allocate_i1(atom_spec, size_atom_spec);
  rv_default_init(natom_spec, atom_spec.data());

  // Presets of the arguments that have no field of their own.
  int32_t error_flag = 0;
  int32_t atoms_flag = 1;
  int32_t nz = 0;
  int32_t relative_flag = 0;
  int32_t nframe = 0;
  int32_t nmass = 0;
  int32_t nweight = 0;
  int32_t massweight_flag = 0;
  int32_t taskfarm_size = 1;
  int32_t n_po_scaling = 0;
  int32_t coupling_request = 1;
  int32_t correction_flag = 0;

  rv_get_params(&nvarin, &size2, &size_atom_spec,                                    // 1-3
                coords.data(), coords2.data(), atom_spec.data(),                    // 4-6
                &error_flag, &glob.tolerance, &printl,                         // 7-9
                &glob.maxcycle, &glob.maxeval, &atoms_flag,                    // 10-12
                &glob.icoord, &glob.iopt, &glob.iline, &glob.maxstep,          // 13-16
                &glob.scalestep, &glob.lbfgs_memory, &glob.nimage,             // 17-19
                &glob.neb_spring, &glob.dump, &glob.restart, &nz,              // 20-23
                &glob.ncons, &glob.nconn, &glob.update, &glob.maxupdate,       // 24-27
                &glob.delta, &glob.soft, &glob.inithessian,                    // 28-30
                &glob.carthessian, &relative_flag, &glob.maxrot,               // 31-33
                &glob.tolrot, &nframe, &nmass, &nweight,                       // 34-37
                &glob.timestep, &glob.friction_start, &glob.friction_factor,   // 38-40
                &glob.friction_increase, &glob.imultistate,                    // 41-42
                &glob.state_lower, &glob.state_upper, &glob.penalty_c1,        // 43-45
                &glob.penalty_c2, &glob.projection_c3, &glob.projection_c4,    // 46-48
                &glob.ln_t1, &glob.ln_t2, &printf_level,                       // 49-51
                &glob.etolerance, &glob.distort, &massweight_flag,             // 52-54
                &glob.minstep, &glob.dump_limit, &glob.task,                   // 55-57
                &glob.temperature, &glob.pop_size, &glob.pop_radius,           // 58-60
                &glob.pop_contraction, &glob.pop_rtol, &glob.pop_gtol,         // 61-63
                &glob.pop_strategy, &glob.pop_maxcycle, &glob.pop_initsize,    // 64-66
                &glob.pop_reset, &glob.pop_mutation, &glob.pop_death,          // 67-69
                &glob.pop_gscale, &glob.pop_nsave, &glob.ntasks,               // 70-72
                &taskfarm_size, &n_po_scaling, &glob.neb_climb,                // 73-75
                &glob.neb_freeze, &glob.nzero, &coupling_request,              // 76-78
                &glob.iqts, &glob.imicroiter, &glob.max_micro,                 // 79-81
                &correction_flag);                                             // 82

  if (error_flag != 0) rv_fail("Failed to read parameters");
  if (glob.ntasks <= 0) {
    std::printf(" glob%%ntasks = %6d\n", glob.ntasks);
    rv_fail("Number of task farms must be positive");
  }
  rv_make_taskfarm(taskfarm_size);

  glob.atoms_input = atoms_flag == 1;
  glob.relative_coords2 = relative_flag == 1;
  glob.massweight = massweight_flag == 1;
  glob.corr_fit = correction_flag == 1;
  if (coupling_request == 1 && glob.imultistate > 1) glob.needcoupling = 1;

  rv_default_set(nvarin);

  const int32_t nat = nvarin / 3;
  if (natom_spec != nat + nz + 5 * glob.ncons + 2 * glob.nconn + nat) {
    std::printf(" natom_spec %6d\n", natom_spec);
    std::printf(" nat   %6d\n", nat);
    std::printf(" nz    %6d\n", nz);
    std::printf(" ncons %6d\n", glob.ncons);
    std::printf(" nconn %6d\n", glob.nconn);
    std::printf(" natom_spec should be: nat + nz + 5*ncons + 2*nconn + nat\n");
    rv_fail("Inconsistent size of array spec - interface error");
  }
  if (glob.atoms_input) {
    const bool bad = nvarin2 != nframe * nat * 3 + nweight + nmass + n_po_scaling ||
                     (nweight != 0 && nweight != nat) || (nmass != 0 && nmass != nat) ||
                     n_po_scaling < 0;
    if (bad) {
      std::printf(" nvarin2      %6d\n", nvarin2);
      std::printf(" nframe       %6d\n", nframe);
      std::printf(" nat          %6d\n", nat);
      std::printf(" nweight      %6d\n", nweight);
      std::printf(" nmass        %6d\n", nmass);
      std::printf(" n_po_scaling %6d\n", n_po_scaling);
      std::printf(" varin2 should be: nframe*nat*3 + nweight + nmass + n_po_scaling\n");
      std::printf(" nweight should be either 0 or nat\n");
      std::printf(" nmass should be either 0 or nat\n");
      rv_fail("Inconsistent size of array coords2 - interface error");
    }
  }
  // The multistate settings are checked when the run starts (rv_run), before any evaluation.
  if (master == 0) {
    printl = -2;
    printf_level = -2;
  }
  // The banner belongs to print levels above 1, which the program never selects.

  // Arrays of the images (the band's, the corrections') hold every image's variables and are
  // indexed by a 32-bit count: a larger request is refused before anything is sized.
  if (static_cast<int64_t>(nvarin) * std::max(glob.nimage, 1) > std::numeric_limits<int32_t>::max())
    rv_fail("Too many images for the number of variables");

  rv_allocate_glob(nvarin, nvarin2, natom_spec, coords.data(), coords2.data(), atom_spec.data(), nz, nframe,
                   nmass, nweight, n_po_scaling);
  rv_conint_allocate_states();
  deallocate_r1(coords);
  deallocate_r1(coords2);
  deallocate_i1(atom_spec);
  stat.nenergy = 0;
  stat.nenergy_local = 0;
  rv_stat_reset();
  store_initialise();
}

void rv_default_init(int32_t natom_spec, int32_t* atom_spec) {
  printl = kUnsetInt;
  printf_level = kUnsetInt;
  glob.maxcycle = kUnsetInt;
  glob.maxeval = kUnsetInt;
  glob.tolerance = kUnsetReal;
  glob.etolerance = kUnsetReal;
  glob.iopt = kUnsetInt;
  glob.iline = kUnsetInt;
  glob.maxstep = kUnsetReal;
  glob.scalestep = kUnsetReal;
  glob.lbfgs_memory = kUnsetInt;
  glob.update = kUnsetInt;
  glob.maxupdate = kUnsetInt;
  glob.delta = kUnsetReal;
  glob.soft = 1.0e20;
  glob.inithessian = kUnsetInt;
  glob.carthessian = kUnsetInt;
  glob.minstep = kUnsetReal;
  glob.dump_limit = kUnsetInt;
  glob.nimage = kUnsetInt;
  glob.icoord = kUnsetInt;
  glob.neb_spring = kUnsetReal;
  glob.neb_climb = kUnsetReal;
  glob.neb_freeze = kUnsetReal;
  glob.maxrot = kUnsetInt;
  glob.tolrot = -1.0e20;
  glob.ncons = kUnsetInt;
  glob.nconn = kUnsetInt;
  glob.dump = kUnsetInt;
  glob.restart = kUnsetInt;
  glob.timestep = kUnsetReal;
  glob.friction_start = kUnsetReal;
  glob.friction_factor = kUnsetReal;
  glob.friction_increase = kUnsetReal;
  glob.task = kUnsetInt;
  glob.temperature = kUnsetReal;
  glob.pop_size = kUnsetInt;
  glob.pop_radius = kUnsetReal;
  glob.pop_contraction = kUnsetReal;
  glob.pop_gtol = kUnsetReal;
  glob.pop_rtol = kUnsetReal;
  glob.pop_strategy = kUnsetInt;
  glob.pop_maxcycle = kUnsetInt;
  glob.pop_initsize = kUnsetInt;
  glob.pop_reset = kUnsetInt;
  glob.pop_mutation = kUnsetReal;
  glob.pop_death = kUnsetReal;
  glob.pop_gscale = kUnsetReal;
  glob.pop_nsave = kUnsetInt;
  glob.ntasks = kUnsetInt;
  glob.nzero = kUnsetInt;
  glob.iqts = kUnsetInt;
  glob.max_micro = kUnsetInt;
  glob.imicroiter = 0;  // no microiterations unless the host asks for them

  glob.distort = 0.0;
  glob.imultistate = 0;
  glob.needcoupling = 0;
  glob.atoms_input = 0;
  glob.relative_coords2 = 0;
  glob.corr_fit = 0;
  glob.oldenergy_set = 0;
  glob.arrays_allocated = 0;
  glob.havehessian = 0;
  glob.state_lower = 1;
  glob.state_upper = 2;
  glob.penalty_c1 = 5.0;
  glob.penalty_c2 = 5.0;
  glob.projection_c3 = 1.0;
  glob.projection_c4 = 0.9;
  glob.ln_t1 = 1.0e-4;
  glob.ln_t2 = 1.0;
  for (int32_t i = 0; i < natom_spec; ++i) atom_spec[i] = 0;
}

// Replaces the markers that are still present, in an order where each default that reads
// another parameter sees that parameter's final value (or its marker, where that is intended).
void rv_default_set(int32_t nvarin) {
  if (printl < 0) printl = 2;
  if (printf_level < 0) printf_level = 2;
  if (glob.maxcycle < 0) glob.maxcycle = 100;
  if (glob.maxeval < 0) glob.maxeval = 100000;
  if (glob.tolerance < 0.0) glob.tolerance = 0.00045;
  if (glob.etolerance < 0.0) glob.etolerance = glob.tolerance / 450.0;
  if (glob.iopt < 0) glob.iopt = 3;
  if (glob.iline < 0) {
    if (glob.iopt <= 2 || glob.imultistate == 2)
      glob.iline = 2;
    else if (glob.iopt == 3 && glob.icoord <= 9)
      glob.iline = 1;
    else
      glob.iline = 0;
  }
  if (glob.maxstep < 0.0) glob.maxstep = 0.5;
  if (glob.scalestep < 0.0) glob.scalestep = 1.0;
  if (glob.lbfgs_memory < 0) glob.lbfgs_memory = nvarin < 5 ? 5 : (nvarin > 50 ? 50 : nvarin);
  // Settings of the Hessian code, which the program does not have; the values keep it off.
  if (glob.update < 0) glob.update = 3;
  if (glob.maxupdate < 0) glob.maxupdate = 50;
  if (glob.delta < 0.0) glob.delta = glob.icoord == 190 ? 0.4 : 0.01;
  if (glob.inithessian == -1) glob.inithessian = 0;
  // The multistate constants must be positive.
  if (glob.penalty_c1 <= 0.0) glob.penalty_c1 = 5.0;
  if (glob.penalty_c2 <= 0.0) glob.penalty_c2 = 5.0;
  if (glob.projection_c3 <= 0.0) glob.projection_c3 = 1.0;
  if (glob.projection_c4 <= 0.0) glob.projection_c4 = 0.9;
  if (glob.carthessian == -1) glob.carthessian = 0;
  if (glob.minstep < 0.0) glob.minstep = 1.0e-5;
  if (glob.dump_limit < 0) glob.dump_limit = 100000;
  if (glob.nimage < 0) glob.nimage = (glob.icoord >= 100 && glob.icoord <= 199) ? 10 : 1;
  if (glob.icoord < 0) glob.icoord = glob.nimage == 1 ? 0 : 110;
  if (std::fabs(glob.soft) > 1.0e19) {
    const int32_t c = glob.icoord;
    glob.soft = (c == 3 || c == 4 || c == 13 || c == 14) ? -1.0 : 0.005;
  }
  if (glob.neb_spring < 0.0) glob.neb_spring = glob.icoord == 190 ? 0.0 : 0.01;
  if (glob.neb_climb < 0.0) glob.neb_climb = 3.0;
  if (glob.neb_freeze < 0.0) glob.neb_freeze = 1.0;
  if (glob.maxrot < 0) glob.maxrot = 10;
  if (glob.tolrot < -1.0e19) glob.tolrot = 5.0;
  if (glob.ncons < 0) glob.ncons = 0;
  if (glob.nconn < 0) glob.nconn = 0;
  if (glob.dump < 0) glob.dump = 0;
  if (glob.restart < 0) glob.restart = 0;
  // Damped dynamics: values that are not positive take the defaults.
  if (glob.timestep <= 0.0) glob.timestep = 1.0;
  if (glob.friction_start <= 0.0) glob.friction_start = 0.3;
  if (glob.friction_factor <= 0.0) glob.friction_factor = 0.95;
  if (glob.friction_increase <= 0.0) glob.friction_increase = 0.3;
  if (glob.task < 0) glob.task = 0;
  if (glob.temperature < 0.0) glob.temperature = 300.0;
  // Population search.
  if (glob.pop_size < 1) glob.pop_size = 25;
  if (glob.pop_initsize < 1) glob.pop_initsize = 2 * glob.pop_size;
  if (glob.pop_maxcycle < 1) glob.pop_maxcycle = 10000;
  if (glob.pop_radius <= 0.0) glob.pop_radius = 1.0;
  if (glob.pop_rtol <= 0.0) glob.pop_rtol = 1.0e-8;
  if (glob.pop_contraction <= 0.0) glob.pop_contraction = 0.9;
  if (glob.pop_gtol <= 0.0) glob.pop_gtol = 0.001;
  if (glob.pop_strategy < 0) glob.pop_strategy = 3;
  if (glob.pop_reset < 1) glob.pop_reset = 500;
  if (glob.pop_mutation < 0.0) glob.pop_mutation = 0.15;
  if (glob.pop_death < 0.0) glob.pop_death = 0.5;
  if (glob.pop_gscale <= 0.0) glob.pop_gscale = 10.0;
  if (glob.pop_nsave < 0) glob.pop_nsave = 10;
  if (glob.ntasks < 1) glob.ntasks = 1;
  if (glob.iopt >= 50 && glob.iopt <= 59 && glob.iline != 0) {
    std::printf(" Warning: parallel optimisation incompatible with iline /= 0; setting to zero\n");
    glob.iline = 0;
  }
  if (glob.nzero < 0) glob.nzero = 0;
  if (glob.iqts < 0) glob.iqts = 0;
  if (glob.max_micro < 0) glob.max_micro = 100;
}

namespace {

// The acceptance test of this cycle: the micro test in the micro phase, else the test that
// iline selects (none for 0, which accepts every step). True when the micro phase must end.
bool TestStep(bool micro) {
  if (micro) {
    bool leave_micro = false;
    rv_microiter_test_acceptance(leave_micro);
    return leave_micro;
  }
  switch (glob.iline) {
    case 1:
      test_acceptance();
      break;
    case 2:
      test_acceptance_g();
      break;
    case 3:
      linesearch();
      break;
    default:
      break;
  }
  return false;
}

// The checkpoint every glob.dump counts (evaluations, or cycles with task farming) up to the
// dump limit.
void WriteCheckpoint(int32_t count, int32_t status) {
  if (glob.dump <= 0 || count > glob.dump_limit || count % glob.dump != 0) return;
  clock_start("CHECKPOINT");
  if (printl > 5) std::printf("Writing restart information\n");
  rv_checkpoint_write(status);
  clock_stop("CHECKPOINT");
}

// Back to macro steps: the main L-BFGS instance current again and the geometry converted back,
// so that the next macro cycle evaluates the point the micro phase reached.
void LeaveMicroPhase(int32_t& iimage) {
  glob.imicroiter = 1;
  rv_lbfgs_deselect();
  rv_coords_itox(iimage);
}

// The trajectory files of the main cycle, open for one run on the writing process above file
// print level 2: "path.xyz" and "path_active.xyz" (the free atoms) get the geometry of every
// macro cycle, "path_force.xyz" (above level 3) that geometry with its forces, and
// "path_micro.xyz" every geometry of both phases of a microiterative run; "path_tsmode.xyz" gets
// each transition mode the step former hands over. They are closed when the run ends, also
// when a failure leaves the cycle.
class TrajectoryFiles {
 public:
  TrajectoryFiles() {
    if (printf_level <= 2 || glob.iproc != 0) return;
    path_ = std::fopen("path.xyz", "w");
    active_ = std::fopen("path_active.xyz", "w");
    if (printf_level > 3) force_ = std::fopen("path_force.xyz", "w");
    if (glob.imicroiter > 0) micro_ = std::fopen("path_micro.xyz", "w");
    tsmode_trajectory = std::fopen("path_tsmode.xyz", "w");
  }
  TrajectoryFiles(const TrajectoryFiles&) = delete;
  TrajectoryFiles& operator=(const TrajectoryFiles&) = delete;
  ~TrajectoryFiles() {
    for (std::FILE* f : {path_, active_, force_, micro_, tsmode_trajectory})
      if (f) std::fclose(f);
    tsmode_trajectory = nullptr;
  }
  // The geometry just evaluated, in a micro cycle or a macro cycle.
  void Write(bool micro_cycle) const {
    const int32_t* z = glob.znuc.data();
    const double* x = glob.xcoords.data();
    if (micro_) write_xyz(micro_, glob.nat, z, x);
    if (micro_cycle) return;
    if (path_) write_xyz(path_, glob.nat, z, x);
    if (active_) write_xyz_active(active_, glob.nat, z, glob.atom_spec.data(), x);
    if (force_) write_xyz_force(force_, glob.nat, z, x, glob.xgradient.data());
  }

 private:
  std::FILE* path_ = nullptr;
  std::FILE* active_ = nullptr;
  std::FILE* force_ = nullptr;
  std::FILE* micro_ = nullptr;
};

}  // namespace

void rv_run() {
  // Optimiser code 13 forms harmonic rates from stored data files instead of optimising.
  if (glob.iopt == 13) {
    rv_htst_rate();
    return;
  }
  // The rate of code 12 is that of a stored instanton path: other coordinates have none.
  if (glob.iopt == 12 && glob.icoord != 190)
    rv_fail("Instanton rates (iopt 12) need the instanton path (icoord 190)");
  int32_t iimage = 1;
  glob.conv_oldenergy_set = 0;
  // A Hessian-only run analyses the Hessian in mass-weighted Cartesians.
  if (glob.iopt == 11) {
    glob.massweight = 1;
    glob.icoord = 0;
    glob.distort = 0.0;
  }
  if (glob.imultistate > 0) rv_conint_check_consistency();
  // The corrections are taken in macro cycles for the micro cycles that follow.
  if (glob.corr_fit && glob.imicroiter == 0)
    rv_fail("ESP fit only appropriate for microiterative opts");
  rv_coords_init();
  bool needhessian = false;
  rv_formstep_init(needhessian);
  linesearch_init();
  bool tconv = false, tmore_energy = false, tconv_checked = false;
  int32_t status = 0;
  // A restart resumes just after the evaluation at which the checkpoint was written.
  bool restarted = false;
  if (glob.restart == 1) {
    clock_start("CHECKPOINT");
    rv_checkpoint_read(status, restarted);
    clock_stop("CHECKPOINT");
    if (!restarted) rv_fail("Restart attempt failed");
  }
  rv_report(restarted ? 1 : 0);
  clock_start("XYZ");
  clock_stop("XYZ");
  // The population searches take over the whole run.
  if (glob.iopt >= 50 && glob.iopt <= 59) {
    bool converged = false;
    rv_parallel_opt(restarted, converged);
    linesearch_destroy();
    rv_formstep_destroy();
    rv_coords_destroy();
    rv_report(0);
    return;
  }

  glob.step_accepted = 1;
  const TrajectoryFiles trajectory;
  while (true) {
    const bool micro = glob.imicroiter == 2;
    // The first pass after a restart goes straight to the transformation of the restored
    // geometry and gradient.
    if (restarted) {
      restarted = false;
      // With task farming the checkpoint was taken after the transformation and the Hessian
      // step, so the restored internal coordinates and gradient are used as they are.
      if (glob.ntasks > 1) {
        // The Lagrange-Newton vectors in internal coordinates are not stored: formed again
        // from the restored Cartesian ones, as at the checkpoint.
        if (glob.imultistate == 3) {
          rv_ln_xtoi();
          rv_make_ln_gradient_posttrans();
        }
        goto resume_farm;
      }
      goto transform;
    }
    if (!tmore_energy) {
      if (micro) {
        stat.nmicro_cycle += 1;
        stat.nmicro += 1;
      } else {
        stat.ncycle += 1;
      }
    }
    stat.nenergy += 1;
    if (stat.ncycle > glob.maxcycle || stat.nenergy > glob.maxeval) {
      stat.ncycle -= 1;
      stat.nenergy -= 1;
      break;
    }
    stat.nenergy_local += 1;
    clock_start("EANDG");
    if (glob.imultistate != 0) {
      rv_conint_evaluate(iimage, status);
    } else {
      rv_microiter_evaluate(micro, iimage, status);
    }
    clock_stop("EANDG");
    if (!(std::fabs(glob.energy) < DBL_MAX)) status = 1;
    if (status != 0) {
      rv_report(0);
      rv_fail("Energy evaluation failed");
    }
    if (printf_level > 0) {
      const int32_t mode = 1;
      rv_put_coords(&glob.nvar, &mode, &glob.energy, glob.xcoords.data(), &glob.iproc);
    }
    trajectory.Write(micro);
    if (glob.ntasks == 1) WriteCheckpoint(stat.nenergy, status);
  transform:
    clock_start("COORDS");
    rv_coords_xtoi(tmore_energy, tconv_checked, iimage);
    clock_stop("COORDS");
    if (glob.imultistate == 3) {
      clock_start("EANDG");
      rv_make_ln_gradient_posttrans();
      clock_stop("EANDG");
    }
    if (tmore_energy) continue;
    // The step-size test does all its work inside the coordinate transform.
    if (glob.iopt == 9) break;
    // A rate calculation ends once every image has its Hessian.
    if (glob.iopt == 12) {
      rv_qts_rate();
      break;
    }
    if (needhessian && glob.iopt != 12) {
      bool trerun_energy = false;
      tconv = false;
      rv_makehessian(trerun_energy, tconv);
      if (tconv) break;
      // A displaced finite-difference point: evaluated next, without counting a new cycle.
      tmore_energy = trerun_energy;
      if (tmore_energy) continue;
      // Hessian-only runs end with the thermal analysis of the first complete Hessian.
      if (glob.iopt == 11 && glob.havehessian) {
        rv_thermal();
        break;
      }
    }
    // With task farming, once per cycle.
    if (glob.ntasks > 1) WriteCheckpoint(stat.ncycle, status);
  resume_farm:
    if (glob.imicroiter > 0) rv_microiter_itomic();
    if (TestStep(micro)) {
      LeaveMicroPhase(iimage);
      continue;
    }
    if (glob.step_accepted) {
      if (micro) {
        stat.nmicro_accepted += 1;
      } else {
        stat.naccepted += 1;
      }
      if (!tconv_checked) {
        tconv = false;
        if (micro) {
          rv_microiter_convergence(tconv);
          if (tconv) {
            if (printl > 1) std::printf("Microiterations converged\nSwitching to macroiterations.\n");
            LeaveMicroPhase(iimage);
            continue;
          }
        } else {
          convergence_test(stat.ncycle, true, tconv);
          if (tconv) {
            if (glob.icoord == 190 && qts.needupdate) {
              if (printl > 1) {
                std::printf("Calculating the Rate. WARNING: the rate information below was obtained\n");
                std::printf(" from updated Hessians. It is less accurate than a full rate calculation\n");
              }
              rv_qts_rate();
            }
            rv_conint_final_report();
            break;
          }
        }
      }
    }
    if (micro && stat.nmicro_cycle == glob.max_micro) {
      if (printl > 0)
        std::printf("Maximum number of microiterative cycles reached\nSwitching to macroiterations.\n");
      LeaveMicroPhase(iimage);
      continue;
    }
    if (glob.step_accepted) {
      if (!micro) {
        clock_start("FORMSTEP");
        rv_formstep();
        clock_stop("FORMSTEP");
        rv_scalestep();
        clock_start("COORDS");
        if (glob.icoord >= 100 && glob.icoord <= 199) rv_neb_checkstep();
        if (glob.icoord >= 200 && glob.icoord <= 299) rv_dimer_checkstep();
        clock_stop("COORDS");
        if (glob.imicroiter == 1) rv_microiter_check_macrostep();
        for (int32_t i = 1; i <= glob.nivar; ++i) glob.icoords(i) += glob.step(i);
        glob.oldenergy = glob.energy;
        glob.oldenergy_set = 1;
        if (glob.imicroiter == 1) rv_microiter_enter();
      } else {
        rv_microiter_formstep();
        rv_microiter_scalestep();
        if (glob.icoord >= 100 && glob.icoord <= 199) rv_neb_checkstep();
        rv_microiter_step();
      }
    }
    clock_start("COORDS");
    rv_coords_itox(iimage);
    clock_stop("COORDS");
  }
  if (glob.imicroiter == 2) {
    glob.imicroiter = 1;
    rv_lbfgs_deselect();
  }
  linesearch_destroy();
  rv_formstep_destroy();
  rv_coords_destroy();
  rv_report(0);
}

void rv_fail(const std::string& message) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  glob.nfail += 1;
  if (glob.nfail == 1) {
    // The main L-BFGS instance current again, so that the step former releases its own.
    if (glob.imicroiter == 2) {
      glob.imicroiter = 1;
      rv_lbfgs_deselect();
    }
    linesearch_destroy();
    rv_formstep_destroy();
    rv_coords_destroy();
    rv_deallocate_glob();
    const double zero = 0.0;
    rv_formstep_set_tsmode(1, -2, &zero);
    store_delete_all();
  } else {
    std::fflush(stdout);
    std::fflush(stderr);
    std::fprintf(stderr, "\nrv_fail: clean up failed\n\n");
    std::printf("\nrv_fail: clean up failed\n\n");
    std::fflush(stdout);
    std::fflush(stderr);
  }
  const int32_t length = static_cast<int32_t>(message.size());
  rv_error(message.data(), &length);
  std::exit(1);
}

}  // namespace rivevu
