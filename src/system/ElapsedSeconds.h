// Wall-clock seconds since a moment taken with RunStatus::GetTime, for the "... done (x s)" lines
// of the log.
#pragma once

#include <sys/time.h>

#include "system/RunStatus.h"

namespace vexalo {

inline double ElapsedSeconds(const timeval& start) {
  timeval now{};
  RunStatus::GetTime(now);
  double seconds = 0.0;
  RunStatus::GetDuration(now, start, seconds);
  return seconds;
}

}  // namespace vexalo
