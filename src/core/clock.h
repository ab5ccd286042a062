#pragma once

#include <cstdint>
#include <ctime>

namespace lintera {

// Wall-clock milliseconds since the Unix epoch: every time stamp the program keeps.
int64_t nowMs();

// The calendar time of this computer's time zone, on either platform's thread-safe call.
std::tm localTime(std::time_t when);

}  // namespace lintera
