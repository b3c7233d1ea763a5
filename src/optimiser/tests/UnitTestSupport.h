// Helpers for tests that call the library's units directly.
#pragma once

#include <functional>
#include <string>

#include "TestHost.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu_test {

// Runs code that is expected to end in the library's fatal error; returns its message, or
// "(no failure)". The failure count starts from zero so that the full release runs.
inline std::string FailureOf(const std::function<void()>& code) {
  rivevu::glob.nfail = 0;
  try {
    code();
  } catch (const RvError& e) {
    return e.what();
  }
  return "(no failure)";
}

}  // namespace rivevu_test
