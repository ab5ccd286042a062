#pragma once
// UTF-8 decoding as text from receivers and browsers needs it: one character at a time, and a
// byte that does not start a valid sequence counts as one undecodable byte
// (so "\xE2\x80x" is two undecodable bytes and an "x"). Shared by the drivers and the JSON writer.

#include <cstddef>
#include <string>
#include <string_view>

namespace lintera::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

struct Decoded {
  char32_t value;    // the character; replacement when !valid
  std::size_t size;  // bytes taken: 1 to 4, always 1 when !valid
  bool valid;
};

// The character that starts at text[at] (at < text.size()).
inline Decoded decode(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) -> unsigned { return static_cast<unsigned char>(text[i]); };
  const Decoded bad{replacement, 1, false};
  unsigned b0 = byte(at);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t size;
  unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3, value = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4, value = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;   // no overlong forms
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return bad;
  }
  for (std::size_t i = 1; i < size; ++i) {
    if (at + i >= text.size()) return bad;  // truncated: only the first byte is undecodable
    unsigned b = byte(at + i);
    unsigned lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) return bad;
    value = (value << 6) | (b & 0x3F);
  }
  return {value, size, true};
}

inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace lintera::utf8
