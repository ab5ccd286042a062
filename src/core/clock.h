#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace lintera {

// Wall-clock milliseconds since the Unix epoch: every time stamp the program shows.
int64_t nowMs();

// Milliseconds of a clock that no change of the wall clock moves (time sync, the user setting
// the time): every deadline and every judgement of whether a receiver is alive.
int64_t steadyMs();

// Where the drivers read the wall clock for their time stamps; tests move it back or forward.
using WallClock = std::function<int64_t()>;

// The calendar time of this computer's time zone, on either platform's thread-safe call.
std::tm localTime(std::time_t when);

}  // namespace lintera
