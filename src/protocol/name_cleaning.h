#pragma once
// Channel names as the receivers take them, used by both drivers.

#include <cstddef>
#include <string>
#include <string_view>

namespace lintera {

// Portuguese accented letters become plain letters, every character outside
// A-Z a-z 0-9 and " -_.#/+" is dropped, spaces are trimmed from both ends, and
// the result is cut to at most max characters (and trimmed again). May be empty.
std::string cleanName(std::string_view text, std::size_t max);

}  // namespace lintera
