/*
 * Turns nlohmann::json trees, or single strings and numbers, into JSON text by appending to a
 * string. appendValue walks a tree recursively and hands strings to appendString and numbers to
 * appendInteger or appendJsonNumber; toJson and toIndentedJson only start it with their indent.
 * appendMapObject writes one object from a member list, sorted by key, and lets a member write its
 * own value, so that a large answer needs no tree. No state is kept between calls.
 */
#include "core/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/utf8.h"

namespace lintera {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// ASCII bytes that are written as they are; the others are escaped.
constexpr auto plainAscii = [] {
  std::array<bool, 0x80> plain{};
  // The loop starts at 0x20, so the control characters below it stay false and are escaped.
  for (unsigned c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

void appendUnicodeEscape(std::string& out, unsigned code) {
  char escape[6] = {'\\', 'u'};
  for (int digit = 0; digit < 4; ++digit) escape[2 + digit] = hexDigits[(code >> (12 - 4 * digit)) & 0xF];
  out.append(escape, sizeof escape);
}

void appendAsciiEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      appendUnicodeEscape(out, c);  // <, >, & and the other control characters
  }
}

// Runs of bytes that need no escape are copied whole.
void appendString(std::string& out, std::string_view s) {
  out += '"';
  size_t copiedUpTo = 0;
  auto copyRun = [&](size_t end) { out.append(s.data() + copiedUpTo, end - copiedUpTo); };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (plainAscii[c]) {
        ++i;
        continue;
      }
      copyRun(i);
      appendAsciiEscape(out, c);
      copiedUpTo = ++i;
      continue;
    }
    utf8::Decoded character = utf8::decode(s, i);
    if (!character.valid) {
      copyRun(i);
      out += "\\ufffd";
      // Skips one byte only, so decoding starts afresh at the next one.
      copiedUpTo = ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript source.
    if (character.value == 0x2028 || character.value == 0x2029) {
      copyRun(i);
      appendUnicodeEscape(out, character.value);
      copiedUpTo = i + character.size;
    }
    i += character.size;
  }
  copyRun(s.size());
  out += '"';
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
  // The longest values, -9223372036854775808 and 18446744073709551615, take 20 characters, so
  // to_chars cannot run out of room and its error code needs no check.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A negative indent means compact text: newline does nothing and no blank follows the colon. depth
// is the level of the value itself, so its members go one level deeper and the closing bracket
// returns to depth: with indent 2 at depth 1, members get 4 blanks and the bracket 2.
template <typename Json>
void appendValue(std::string& out, const Json& value, int indent, int depth) {
  auto newline = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent * level), ' ');
  };
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      out += "null";
      break;
    case nlohmann::json::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::number_integer:
      appendInteger(out, value.template get<int64_t>());
      break;
    // Values above 9223372036854775807 do not fit int64_t, hence a case of their own.
    case nlohmann::json::value_t::number_unsigned:
      appendInteger(out, value.template get<uint64_t>());
      break;
    case nlohmann::json::value_t::number_float:
      appendJsonNumber(out, value.template get<double>());
      break;
    case nlohmann::json::value_t::string:
      appendString(out, value.template get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        appendValue(out, item, indent, depth + 1);
      }
      // An empty array gets no line break and stays [] in indented text too.
      if (!value.empty()) newline(depth);
      out += ']';
      break;
    }
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        appendString(out, it.key());
        out += indent < 0 ? ":" : ": ";
        appendValue(out, it.value(), indent, depth + 1);
      }
      if (!value.empty()) newline(depth);
      out += '}';
      break;
    }
    default:
      out += "null";
      break;  // binary and discarded values never occur in our documents
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) { appendString(out, text); }

void appendJsonInteger(std::string& out, int64_t value) { appendInteger(out, value); }

void appendJsonNumber(std::string& out, double value) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  // Zero is below 1e-6 but keeps the plain form, so the test excludes it by name.
  double magnitude = std::fabs(value);
  // Plain notation except for very large or very small magnitudes, as the peers expect.
  bool scientific = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  // Without a precision, to_chars gives the shortest digits that read back as the same double: 3.0
  // becomes 3. The limits on the plain form also keep it well inside the buffer.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              scientific ? std::chars_format::scientific : std::chars_format::fixed);
  char* end = result.ptr;
  if (scientific) {
    // Two-digit exponents lose their leading zero: 1e-07 becomes 1e-7.
    char* e = std::find(buffer, end, 'e');
    // Four characters from e to the end mean a sign and two digits. 1e-10 has no leading zero and
    // stays as it is, and so does 1e+21.
    if (end - e == 4 && e[1] == '-' && e[2] == '0') {
      e[2] = e[3];
      --end;
    }
  }
  out.append(buffer, end);
}

void appendMapObject(std::string& out, std::initializer_list<MapMember> members) {
  // Pointers are sorted because the elements of an initializer_list are const: they cannot be
  // moved, and copying them would duplicate whole values.
  std::vector<const MapMember*> sorted;
  sorted.reserve(members.size());
  for (const auto& member : members) sorted.push_back(&member);
  // Keys compare as unsigned bytes, so Z comes before a. Equal keys are all written, in the order
  // given.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
  out += '{';
  for (const MapMember* member : sorted) {
    if (member != sorted.front()) out += ',';
    appendString(out, member->key);
    out += ':';
    // A piece must append exactly one JSON value, since the comma and the braces are written
    // around it here.
    if (member->piece)
      member->piece(out);
    else
      appendValue(out, member->value, -1, 0);
  }
  out += '}';
}

std::string toJson(const nlohmann::ordered_json& value) {
  std::string out;
  appendValue(out, value, -1, 0);
  return out;
}

std::string toJson(const nlohmann::json& value) {
  std::string out;
  appendValue(out, value, -1, 0);
  return out;
}

std::string toIndentedJson(const nlohmann::ordered_json& value) {
  std::string out;
  appendValue(out, value, 2, 0);
  return out;
}

}  // namespace lintera
