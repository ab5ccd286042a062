#pragma once
// Reads a JSON object into a record the forgiving way the control app relies on:
// keys matched exactly first, else without regard to ASCII case; unknown keys
// ignored; null leaves a field as it was; a value of the wrong type is an error,
// while the other fields are still filled.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lintera {

struct JsonField {
  std::string_view key;
  // Stores a non-null value; false when the value has the wrong type.
  std::function<bool(const nlohmann::ordered_json&)> assign;
};

// False when the value is not an object (null excepted) or any field had the wrong type.
bool readRecord(const nlohmann::ordered_json& value, const std::vector<JsonField>& fields);

JsonField stringField(std::string_view key, std::string& target);
JsonField integerField(std::string_view key, int64_t& target);

// The JSON text with every byte that is not valid UTF-8, and every \u escape of a lone
// surrogate, turned into U+FFFD, as lenient readers do: one bad byte must not cost the
// whole document.
std::string lenientJsonText(std::string_view text);

// The first JSON value of the text (read leniently, as above); anything after it is not
// read. None when it does not parse.
std::optional<nlohmann::ordered_json> parseFirstValue(std::string_view text);

}  // namespace lintera
