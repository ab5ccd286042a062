#pragma once

#include <string_view>

namespace lintera {

// Text without white space at either end: ASCII white space and the other
// Unicode white-space characters (U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000) in UTF-8.
std::string_view trimSpace(std::string_view text);

// Whether the character shows as itself: false for control and format characters
// (zero-width spaces, direction overrides, the byte order mark), for spaces other than
// the ASCII blank, for line and paragraph separators, private-use characters and
// noncharacters.
bool isPrintable(char32_t c);

// Whether the texts are the same but for the case of ASCII letters: header names, host
// names, JSON keys matched loosely. Other bytes must match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace lintera
