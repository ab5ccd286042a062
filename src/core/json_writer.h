#pragma once
// JSON text in the form the control app and the receivers expect: compact,
// <, > and & escaped, invalid UTF-8 replaced, whole reals without a fraction.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace lintera {

// Object members come out in the value's own iteration order: insertion order
// for ordered_json (records), ascending byte order for json (maps).
std::string toJson(const nlohmann::ordered_json& value);
std::string toJson(const nlohmann::json& value);

// The same, indented by two spaces per level (the configuration file).
std::string toIndentedJson(const nlohmann::ordered_json& value);

// An object built as a map: its members in ascending byte order of their keys,
// while values that are records keep their own member order.
nlohmann::ordered_json mapObject(std::vector<std::pair<std::string, nlohmann::ordered_json>> members);

// One JSON number as text: integers as integers, reals in shortest round-trip form.
std::string numberText(double value);

}  // namespace lintera
