#include "core/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/utf8.h"

namespace lintera {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(code >> shift) & 0xF];
}

void appendString(std::string& out, const std::string& s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&': appendUnicodeEscape(out, c); break;
        default:
          if (c < 0x20) appendUnicodeEscape(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    utf8::Decoded character = utf8::decode(s, i);
    if (!character.valid) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript source.
    if (character.value == 0x2028 || character.value == 0x2029) appendUnicodeEscape(out, character.value);
    else out.append(s, i, character.size);
    i += character.size;
  }
  out += '"';
}

template <typename Json>
void appendValue(std::string& out, const Json& value, int indent, int depth) {
  auto newline = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent * level), ' ');
  };
  switch (value.type()) {
    case nlohmann::json::value_t::null: out += "null"; break;
    case nlohmann::json::value_t::boolean: out += value.template get<bool>() ? "true" : "false"; break;
    case nlohmann::json::value_t::number_integer: out += std::to_string(value.template get<int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned: out += std::to_string(value.template get<uint64_t>()); break;
    case nlohmann::json::value_t::number_float: out += numberText(value.template get<double>()); break;
    case nlohmann::json::value_t::string: appendString(out, value.template get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        appendValue(out, item, indent, depth + 1);
      }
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
    default: out += "null"; break;  // binary and discarded values never occur in our documents
  }
}

}  // namespace

std::string numberText(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  double magnitude = std::fabs(value);
  // Plain notation except for very large or very small magnitudes, as the peers expect.
  bool scientific = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              scientific ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (scientific) {
    // Two-digit exponents lose their leading zero: 1e-07 becomes 1e-7.
    auto e = text.find('e');
    if (e != std::string::npos && text.size() - e == 4 && text[e + 1] == '-' && text[e + 2] == '0')
      text.erase(e + 2, 1);
  }
  return text;
}

nlohmann::ordered_json mapObject(std::vector<std::pair<std::string, nlohmann::ordered_json>> members) {
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (auto& [key, value] : members) object[key] = std::move(value);
  return object;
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
