/*
 * Parses JSON text that may hold broken characters and copies an object's values into C++
 * variables. parseFirstValue repairs the text through lenientJsonText before parsing; readRecord
 * then offers the object's values to the matching JsonField, whose assign checks the type and
 * stores. The fields made here hold a reference to their target, so the target must outlive them.
 * A key missing from the object leaves its variable untouched.
 */
#include "core/json_record.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/text.h"
#include "core/utf8.h"

namespace lintera {
namespace {

// Two passes let an exact match win over an earlier one that differs in case: with fields "id" and
// "ID", the key "ID" finds the second. The pointer leads into the caller's vector.
const JsonField* fieldFor(const std::string& key, const std::vector<JsonField>& fields) {
  for (const auto& field : fields)
    if (field.key == key) return &field;
  for (const auto& field : fields)
    if (equalIgnoringCase(field.key, key)) return &field;
  return nullptr;
}

enum class Surrogate { none, high, low };

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Which half of a surrogate pair the \uXXXX escape at text[at] names, if any.
Surrogate surrogateEscapeAt(std::string_view text, size_t at) {
  // The length is tested first because lenientJsonText also asks about the place after an escape,
  // which may lie past the end.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return Surrogate::none;
  unsigned value = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = hexDigit(text[i]);
    if (digit < 0) return Surrogate::none;
    value = value * 16 + unsigned(digit);
  }
  if (value >= 0xD800 && value <= 0xDBFF) return Surrogate::high;
  if (value >= 0xDC00 && value <= 0xDFFF) return Surrogate::low;
  return Surrogate::none;
}

}  // namespace

bool readRecord(const nlohmann::ordered_json& value, const std::vector<JsonField>& fields) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  bool allRead = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const JsonField* field = fieldFor(it.key(), fields);
    if (field == nullptr || it.value().is_null()) continue;
    // A wrong type is noted and the loop goes on. When two keys differ only in case and reach the
    // same field, the later one overwrites the earlier.
    if (!field->assign(it.value())) allRead = false;
  }
  return allRead;
}

JsonField stringField(std::string_view key, std::string& target) {
  return {key, [&target](const nlohmann::ordered_json& v) {
            if (!v.is_string()) return false;
            target = v.get_ref<const std::string&>();
            return true;
          }};
}

JsonField integerField(std::string_view key, int64_t& target) {
  return {key, [&target](const nlohmann::ordered_json& v) {
            // is_number_integer is true for unsigned values as well, so these are left to the next
            // test, which refuses what int64_t cannot hold instead of wrapping it. A fraction,
            // even 5.0, is refused.
            if (v.is_number_integer() && !v.is_number_unsigned()) {
              target = v.get<int64_t>();
              return true;
            }
            if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
              target = static_cast<int64_t>(v.get<uint64_t>());
              return true;
            }
            return false;
          }};
}

std::string lenientJsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\') {
      // An escape is two characters, or six for \uXXXX; a surrogate must come in a pair.
      auto surrogate = surrogateEscapeAt(text, i);
      // A high half followed at once by a low half is copied whole, all 12 characters; a half on
      // its own is replaced by an escape of the same length.
      if (surrogate == Surrogate::high && surrogateEscapeAt(text, i + 6) == Surrogate::low) {
        out.append(text, i, 12);
        i += 12;
      } else if (surrogate != Surrogate::none) {
        out += "\\ufffd";
        i += 6;
      } else {
        out.append(text, i, std::min<size_t>(2, text.size() - i));
        i += 2;
      }
      continue;
    }
    utf8::Decoded c = utf8::decode(text, i);
    if (c.valid)
      out.append(text, i, c.size);
    else
      utf8::append(out, utf8::replacement);
    i += c.size;
  }
  return out;
}

std::optional<nlohmann::ordered_json> parseFirstValue(std::string_view rawText) {
  std::string text = lenientJsonText(rawText);
  nlohmann::ordered_json result;
  nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json> builder(result, false);
  // The last false turns strict mode off, so the parser stops after the first value: {"a":1} x
  // gives the object. The builder's false makes errors come back as a result and not as an
  // exception.
  bool parsed = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder,
                                                  nlohmann::ordered_json::input_format_t::json, false);
  if (!parsed || result.is_discarded()) return std::nullopt;
  return result;
}

}  // namespace lintera
