#include <cstdlib>

#include "app/config.h"

namespace lintera {

std::filesystem::path userConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    std::filesystem::path path(xdg);
    if (path.is_absolute()) return path;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".config";
  return ".";
}

}  // namespace lintera
