#pragma once

#include <cstdint>

namespace lintera {

// Wall-clock milliseconds since the Unix epoch: every time stamp the program keeps.
int64_t nowMs();

}  // namespace lintera
