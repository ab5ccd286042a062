#pragma once
// A failure travels as its Portuguese sentence for the user; no value means success.

#include <optional>
#include <string>

namespace lintera {

using Error = std::optional<std::string>;

}  // namespace lintera
