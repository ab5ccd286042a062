#pragma once

#include <string_view>

namespace lintera {

inline constexpr std::string_view appName = "Quorvex Lintera";

// The version (CMakeLists.txt's project version) and the control app's address are build settings.
inline constexpr std::string_view appVersion = LINTERA_VERSION;
inline constexpr std::string_view solvaneUrl = LINTERA_SOLVANE_URL;

}  // namespace lintera
