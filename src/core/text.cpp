/*
 * Trims, classifies and compares text without consulting the locale. trimSpace calls spaceAt until
 * neither end has white space, isPrintable checks a code point against a table of hidden ranges,
 * and equalIgnoringCase folds only A to Z.
 */
#include "core/text.h"

#include <array>

namespace lintera {
namespace {

// The UTF-8 forms of the white-space characters other than ASCII.
constexpr std::array<std::string_view, 19> wideSpaces = {
    // U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Bytes of the white-space character that text starts with (front) or ends with (!front), or 0.
std::size_t spaceAt(std::string_view text, bool front) {
  // The 0 for empty text ends the loops in trimSpace, and front and back need at least one byte.
  if (text.empty()) return 0;
  if (isAsciiSpace(front ? text.front() : text.back())) return 1;
  // Whole sequences are compared, so a letter that only shares its last byte with a space stays: à
  // is C3 A0, while U+00A0 is C2 A0.
  auto matches = [&](std::string_view space) { return front ? text.starts_with(space) : text.ends_with(space); };
  for (auto space : wideSpaces)
    if (matches(space)) return space.size();
  return 0;
}

}  // namespace

bool isPrintable(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  // Both ends of a range are included. Neighbouring groups share one: 0x007F to 0x00A0 covers DEL,
  // the C1 controls and the no-break space, and 0xD800 to 0xF8FF the surrogates and a private-use
  // area.
  static constexpr Range hidden[] = {
      {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},
      {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  // The mask drops the plane and the lowest bit, so U+FFFE, U+FFFF and U+1FFFF all match.
  if (c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE) return false;  // noncharacters end every plane
  for (const auto& range : hidden)
    if (c >= range.first && c <= range.last) return false;
  return true;
}

std::string_view trimSpace(std::string_view text) {
  while (std::size_t n = spaceAt(text, true)) text.remove_prefix(n);
  while (std::size_t n = spaceAt(text, false)) text.remove_suffix(n);
  // The result points into the caller's text and is valid only as long as that is.
  return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace lintera
