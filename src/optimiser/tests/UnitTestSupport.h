// Helpers for tests that call the library's units directly.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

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

// Runs code that must end on every input on a thread of its own and waits for it at most
// `seconds`. Code still running then is taken for a loop that does not end: `what` is named
// on standard error and the test program stops at once with exit code 1, so that the case
// fails in seconds instead of holding the suite until its time-out.
inline void EndsWithin(int seconds, const std::string& what, const std::function<void()>& code) {
  std::packaged_task<void()> task(code);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not end within %d s\n", what.c_str(), seconds);
    std::fflush(stderr);
    std::_Exit(1);
  }
  worker.join();
  done.get();
}

}  // namespace rivevu_test
