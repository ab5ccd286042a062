#pragma once
// What a receiver with the garbage fault sends before every answer: bytes that
// mean nothing, neither a command frame nor JSON.

#include <string_view>

namespace lintera::sim {

// Line ends, a NUL, bytes that are no UTF-8, a stray ">" and an escape sequence; no
// "<", which would open a frame and swallow the answer behind it.
inline constexpr char noiseBytes[] = "\r\n\0\xff\xfe stray > noise \x1b[0m\r\n";
inline constexpr std::string_view noise{noiseBytes, sizeof noiseBytes - 1};

}  // namespace lintera::sim
