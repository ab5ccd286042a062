/*
 * Builds the quoted form of a text one decoded character at a time. Quotes, backslashes and common
 * controls get short escapes in the switch; the rest is copied if isPrintable allows it, or
 * written as a hex code whose width depends on the value.
 */
#include "core/quoted.h"

#include <cstdio>

#include "core/text.h"
#include "core/utf8.h"

namespace lintera {
namespace {

void appendEscape(std::string& out, const char* form, unsigned value) {
  char escape[16];
  std::snprintf(escape, sizeof escape, form, value);
  out += escape;
}

}  // namespace

std::string quotedForLog(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    utf8::Decoded c = utf8::decode(text, i);
    // i moves on before anything is written, so each continue goes straight to the next character,
    // and the current one starts at i - c.size.
    i += c.size;
    switch (c.value) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\v':
        out += "\\v";
        continue;
    }
    if (!c.valid)
      appendEscape(out, "\\x%02x", static_cast<unsigned char>(text[i - 1]));
    else if (isPrintable(c.value))
      out.append(text, i - c.size, c.size);
    else if (c.value < 0x80)
      appendEscape(out, "\\x%02x", c.value);
    else if (c.value < 0x10000)
      appendEscape(out, "\\u%04x", c.value);
    else
      appendEscape(out, "\\U%08x", c.value);
  }
  return out + "\"";
}

}  // namespace lintera
