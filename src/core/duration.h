#pragma once

#include <chrono>

namespace lintera {

// Every span of time the program waits or allows (time-outs, pauses, periods, limits), on the
// steady clock that its timers run on.
using Duration = std::chrono::steady_clock::duration;

}  // namespace lintera
