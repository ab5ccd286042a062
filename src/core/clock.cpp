/*
 * Reads the wall and steady clocks in milliseconds and splits a time into local calendar fields.
 */
#include "core/clock.h"

#include <chrono>

namespace lintera {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::tm localTime(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  // Windows takes the result first, POSIX the time first.
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  return local;
}

}  // namespace lintera
