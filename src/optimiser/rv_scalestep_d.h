// Step scaling by the step-length control: a fixed factor and a cap on the largest component
// (kind 0), a trust radius (1, 2) or a line-search length (3).
#pragma once

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct trustradius_type {
  double startradius = 0.0;
  double maxradius = 0.0;
  double radius = 0.0;
  double minradius = 0.0;
};

inline trustradius_type tr;
inline trustradius_type trmic;
inline Array<double> oldgradient;

void rv_scalestep();
void linesearch_init();
void linesearch_destroy();

}  // namespace rivevu
