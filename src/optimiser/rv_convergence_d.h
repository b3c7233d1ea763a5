// The convergence test: five values of the current cycle against five targets from the
// gradient and energy tolerances, each test reported to the host.
#pragma once

#include <cstdint>
#include <string>

namespace rivevu {

void convergence_set_info(const std::string& label, int32_t n, double energy,
                          const double* gradient, const double* step);
void convergence_test(int32_t cycle, bool testene, bool& converged);
void convergence_get(const std::string& name, double& value);

}  // namespace rivevu
