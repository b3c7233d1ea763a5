// Named L-BFGS instances in one list with one current instance, and the L-BFGS step.
#pragma once

#include <cstdint>
#include <string>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct lbfgs_type {
  int32_t n = 0;
  int32_t m = 0;
  Array<double> store;  // (n)
  Array<double> oldx;   // (n)
  Array<double> rho;    // (m)
  Array<double> alpha;  // (m)
  // Pair history: slot k of m holds n values; the slot index runs fastest, element (k, i).
  Array<double> step;   // (m, n)
  Array<double> dgrad;  // (m, n)
  logical tprecon = 0;
  Array<double> precon;  // (n, n)
  int32_t point = 0;
  int32_t iter = 0;
  logical tinit = 0;
  std::string tag;  // 40 characters, blank-padded
  lbfgs_type* next = nullptr;
};

void rv_lbfgs_select(const std::string& tag, bool is_new);
void rv_lbfgs_deselect();
void rv_lbfgs_exists(const std::string& tag, bool& exists);
void rv_lbfgs_init(int32_t nvar, int32_t mem);
void rv_lbfgs_restart();
void rv_lbfgs_destroy();
void rv_lbfgs_step(const double* x, const double* g, double* step_);
void rv_lbfgs_precon(const double* precon);
double ddot_internal(int32_t n, const double* dx, int32_t incx, const double* dy, int32_t incy);

// Read access for tests and checks: the current instance (null while no list exists).
const lbfgs_type* rv_lbfgs_current();
// The list for the checkpoint files: its first instance (null while no list exists) and
// whether the module is initialised.
lbfgs_type* rv_lbfgs_first();
bool rv_lbfgs_initialised();

}  // namespace rivevu
