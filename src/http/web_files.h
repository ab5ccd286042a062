#pragma once
// The status page's files, built into the program at compile time.

#include <optional>
#include <string_view>

namespace lintera {

std::optional<std::string_view> webFile(std::string_view name);

}  // namespace lintera
