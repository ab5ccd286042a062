#include <cstdlib>

#include "app/config.h"

namespace lintera {

SystemPath userConfigHome() {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return pathIn(home, ".config");
  return ".";
}

}  // namespace lintera
