#pragma once
// When the poll's next tick comes.

#include <chrono>

#include "core/duration.h"

namespace lintera::ssc {

using TimePoint = std::chrono::steady_clock::time_point;

// The tick after the one that just came at `expiry`, on the same grid. When the loop was held up
// past it (the computer slept, the process was paused), the tick that came late was the round of
// its moment: the next is the first of the grid a whole tick after `now`, so ticks missed
// meanwhile are skipped rather than made up, and no second round follows the first at once.
inline TimePoint nextTick(TimePoint expiry, TimePoint now, Duration tick) {
  TimePoint next = expiry + tick;
  if (next > now) return next;
  TimePoint earliest = now + tick;
  Duration pastGrid = (earliest - expiry) % tick;
  return pastGrid == Duration::zero() ? earliest : earliest - pastGrid + tick;
}

}  // namespace lintera::ssc
