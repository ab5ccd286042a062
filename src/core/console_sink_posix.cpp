#include <cerrno>

#include <unistd.h>

#include "core/console_sink.h"

namespace lintera {

void writeToStandardError(std::string_view line) {
  while (!line.empty()) {
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // failures of console output are ignored
    line.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace lintera
