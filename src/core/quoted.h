#pragma once

#include <string>
#include <string_view>

namespace lintera {

// The text in double quotes with backslash escapes, for a log line: every character that would
// not show as itself (controls, invisible spaces, direction marks) is written as its code;
// printable letters, accents too, stay as they are.
std::string quotedForLog(std::string_view text);

}  // namespace lintera
