#pragma once

#include <string_view>

namespace lintera {

inline constexpr std::string_view appName = "Quorvex Lintera";
inline constexpr std::string_view appVersion = "1.1.0";

// The control app's address, a build setting (see CMakeLists.txt).
inline constexpr std::string_view solvaneUrl = LINTERA_SOLVANE_URL;

}  // namespace lintera
