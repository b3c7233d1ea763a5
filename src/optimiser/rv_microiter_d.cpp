// Microiterative optimisation: set-up and release of the outer-region record and its L-BFGS
// instance, the hand-over between macro and micro phases, and the micro step with its
// acceptance and convergence tests.
#include "optimiser/rv_microiter_d.h"

#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_linesearch_d.h"

namespace rivevu {

namespace {

// All the routines below work on this one global record, so only one microiterative optimisation
// can be set up at a time.
microiter_type& mi = microiter;

// First positions (0-based) of the inner and outer slices of block i (1-based) of the
// internal variables, and of slice i of the micro arrays.
int32_t InnerStart(int32_t i) { return (i - 1) * mi.varperimage; }
// With varperimage 9 and coreperimage 3, the outer slice of block 2 starts at 9 + 3 = 12 in the
// glob arrays, while MicroStart puts the same slice at 6 in the micro arrays.
int32_t OuterStart(int32_t i) { return (i - 1) * mi.varperimage + mi.coreperimage; }
int32_t MicroStart(int32_t i) { return (i - 1) * mi.outperimage; }

// f(glob position, micro position) over the outer slices of all relaxed images.
template <typename F>
void ForOuter(F f) {
  for (int32_t i = 1; i <= mi.nmicimage; ++i)
    for (int32_t k = 0; k < mi.outperimage; ++k) f(OuterStart(i) + k, MicroStart(i) + k);
}

void FreeArrays() {
  for (Array<double>* a : {&mi.icoords, &mi.igradient, &mi.step, &mi.oldgradient})
    if (a->allocated()) deallocate_r1(*a);
}

}  // namespace

void rv_microiter_init() {
  rv_direct_get_nivar(0, mi.varperimage);
  rv_direct_get_nivar(1, mi.coreperimage);
  rv_direct_get_nivar(2, mi.outperimage);
  if (mi.varperimage != mi.coreperimage + mi.outperimage)
    rv_fail("rv_microiter_init: inconsistent varperimage, coreperimage, outperimage");
  // A band relaxes the outer region of each image: 5 images of 9 variables, 3 of them inner, need
  // nivar 45 = nicore 15 + nmicvar 30.
  if (glob.icoord >= 100 && glob.icoord <= 199) {
    mi.nmicvar = glob.nimage * mi.outperimage;
    mi.nmicimage = glob.nimage;
    if (glob.nivar != glob.nicore + mi.nmicvar)
      rv_fail("rv_microiter_init: inconsistent nivar, nmicvar, nicore for NEB");
  } else if (glob.icoord >= 200 && glob.icoord <= 299) {
    // The dimer's variables hold two outer regions, hence the factor 2 in the check, but nmicimage
    // 1 lets ForOuter reach the first block only.
    mi.nmicvar = mi.outperimage;
    mi.nmicimage = 1;
    if (glob.nivar != glob.nicore + 2 * mi.outperimage)
      rv_fail("rv_microiter_init: inconsistent nivar, nmicvar, nicore for dimer");
  } else {
    mi.nmicvar = mi.outperimage;
    mi.nmicimage = 1;
    if (glob.nivar != glob.nicore + mi.outperimage)
      rv_fail("rv_microiter_init: inconsistent nivar, nmicvar, nicore");
  }
  rv_lbfgs_select("microiter", true);
  rv_lbfgs_init(mi.nmicvar, glob.lbfgs_memory);
  rv_lbfgs_deselect();
  for (Array<double>* a : {&mi.icoords, &mi.igradient, &mi.step, &mi.oldgradient}) {
    allocate_r1(*a, mi.nmicvar);
    a->fill(0.0);
  }
  mi.have_old_energy = 0;
  mi.old_energy = 0.0;
  stat.nmicro_cycle = 0;
  stat.nmicro = 0;
  stat.nmicro_accepted = 0;
}

void rv_microiter_destroy() {
  bool exists = false;
  // Asking first allows a release when no instance was ever set up.
  rv_lbfgs_exists("microiter", exists);
  if (exists) {
    rv_lbfgs_select("microiter", false);
    rv_lbfgs_destroy();
    rv_lbfgs_deselect();
  }
  FreeArrays();
}

void rv_microiter_check_macrostep() {
  ForOuter([](int32_t g, int32_t) { glob.step.data()[g] = 0.0; });
}

void rv_microiter_reset_macrostep() {
  double* x = glob.icoords.data();
  double* s = glob.step.data();
  for (int32_t i = 1; i <= mi.nmicimage; ++i) {
    for (int32_t k = InnerStart(i); k < InnerStart(i) + mi.coreperimage; ++k) {
      // The step is halved before it is subtracted, so that position and step stay consistent:
      // from 1.0 with step 0.4 the variable stands at 1.4, and goes back to 1.2 with step 0.2. A
      // second failure would halve it again.
      s[k] *= 0.5;
      x[k] -= s[k];
    }
    for (int32_t k = OuterStart(i); k < OuterStart(i) + mi.outperimage; ++k) {
      // The outer part of glob.step is the sum of the accepted micro steps, so one subtraction
      // undoes the whole micro phase. Clearing it lets the next phase sum from zero.
      x[k] -= s[k];
      s[k] = 0.0;
    }
  }
}

void rv_microiter_enter() {
  rv_lbfgs_select("microiter", false);
  // The inner region has moved since the last micro phase, so the L-BFGS history collected there
  // belongs to another energy surface and is dropped.
  rv_lbfgs_restart();
  mi.step.fill(0.0);
  glob.imicroiter = 2;
  stat.nmicro_cycle = 0;
  mi.have_old_energy = 0;
  mi.old_energy = 0.0;
  // The micro convergence test works on the same old-energy fields as the macro one. The macro
  // value is kept here and put back when the phase ends, by convergence or by the acceptance test.
  mi.saved_conv_energy = glob.conv_oldenergy;
}

void rv_microiter_itomic() {
  ForOuter([](int32_t g, int32_t m) {
    mi.icoords.data()[m] = glob.icoords.data()[g];
    mi.igradient.data()[m] = glob.igradient.data()[g];
  });
}

void rv_microiter_formstep() {
  // The coordinate layer of a dimer selects its rotation instance on the way and leaves the
  // main one current; the micro step is always formed by the micro instance.
  rv_lbfgs_select("microiter", false);
  rv_lbfgs_step(mi.icoords.data(), mi.igradient.data(), mi.step.data());
}

void rv_microiter_scalestep() {
  rv_scalestep_microiter(mi.nmicvar, mi.step.data());
  if (!mi.oldgradient.allocated() || static_cast<int32_t>(mi.oldgradient.size()) != mi.nmicvar) {
    if (mi.oldgradient.allocated()) deallocate_r1(mi.oldgradient);
    allocate_r1(mi.oldgradient, mi.nmicvar);
  }
  // Keeps the gradient the step starts from; the next acceptance test compares it with the
  // gradient at the new point.
  for (int32_t k = 1; k <= mi.nmicvar; ++k) mi.oldgradient(k) = mi.igradient(k);
}

void rv_microiter_step() {
  ForOuter([](int32_t g, int32_t m) {
    glob.icoords.data()[g] += mi.step.data()[m];
    glob.step.data()[g] += mi.step.data()[m];
  });
  // glob.energy still belongs to the point before this step, which makes it the reference for
  // judging the step after the next evaluation.
  mi.old_energy = glob.energy;
  mi.have_old_energy = 1;
}

void rv_microiter_test_acceptance(bool& leave_micro) {
  test_acceptance_microiter(mi.nmicvar, glob.energy, mi.igradient.data(), mi.oldgradient.data(),
                            mi.have_old_energy, mi.old_energy, mi.step.data(), mi.icoords.data(),
                            glob.step_accepted, leave_micro);
  // A rejected step is taken out of both the position and the running sum, using what mi.step
  // holds after the test; the two must change together or rv_microiter_reset_macrostep would go
  // back to a wrong point.
  if (!glob.step_accepted)
    ForOuter([](int32_t g, int32_t m) {
      glob.icoords.data()[g] -= mi.step.data()[m];
      glob.step.data()[g] -= mi.step.data()[m];
    });
  if (leave_micro) {
    glob.conv_oldenergy_set = 1;
    glob.conv_oldenergy = mi.saved_conv_energy;
  }
}

void rv_microiter_convergence(bool& converged) {
  convergence_set_info("of microiterations", mi.nmicvar, glob.energy, mi.igradient.data(),
                       mi.step.data());
  // In the first micro cycle the stored old energy still comes from the macro cycles, so it is
  // marked as unset rather than compared with a micro energy.
  if (stat.nmicro_cycle == 1) glob.conv_oldenergy_set = 0;
  convergence_test(stat.nmicro_cycle, true, converged);
  if (converged) {
    glob.conv_oldenergy_set = 1;
    glob.conv_oldenergy = mi.saved_conv_energy;
  }
}

}  // namespace rivevu
