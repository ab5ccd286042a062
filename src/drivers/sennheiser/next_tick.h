#pragma once
// When the poll's next tick comes.

#include <chrono>

#include "core/duration.h"

namespace lintera::ssc {

using TimePoint = std::chrono::steady_clock::time_point;

// The tick after the one that just came at `expiry`, on the same grid; when the loop was held up
// past it (the computer slept, the process was paused), the first tick of the grid after `now`:
// ticks missed meanwhile are skipped rather than made up in a burst.
inline TimePoint nextTick(TimePoint expiry, TimePoint now, Duration tick) {
  TimePoint next = expiry + tick;
  if (next > now) return next;
  return now - (now - next) % tick + tick;
}

}  // namespace lintera::ssc
