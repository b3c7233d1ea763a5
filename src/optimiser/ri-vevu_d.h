// Library entry internals: the parameter exchange, the main cycle, parameter defaults and the
// fatal-error routine.
#pragma once

#include <cstdint>
#include <string>

namespace rivevu {

void rv_read_in(int32_t nvarin, int32_t nvarin2, int32_t natom_spec, int32_t master);
void rv_run();
void rv_default_init(int32_t natom_spec, int32_t* atom_spec);
void rv_default_set(int32_t nvarin);

// The one fatal exit: releases the optimisation's state once and hands the message to the
// host's rv_error, which does not return.
[[noreturn]] void rv_fail(const std::string& message);

// Fortran-style unset markers of the parameter exchange.
constexpr int32_t kUnsetInt = -1;
constexpr double kUnsetReal = -1.0;

}  // namespace rivevu
