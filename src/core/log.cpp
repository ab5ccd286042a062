#include "core/log.h"

#include <cstdio>

#include "core/clock.h"

namespace lintera {

std::string formatLogLine(const std::tm& t, std::string_view message) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "  %02d:%02d:%02d ", t.tm_hour, t.tm_min, t.tm_sec);
  std::string line = stamp;
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

Log::Log()
    : sink_([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
      }) {}

Log::Log(Sink sink) : sink_(std::move(sink)) {}

void Log::write(std::string_view message) const { sink_(formatLogLine(localTime(std::time(nullptr)), message)); }

}  // namespace lintera
