#pragma once
// JSON text in the form the control app and the receivers expect: compact,
// <, > and & escaped, invalid UTF-8 replaced, whole reals without a fraction.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lintera {

// Object members come out in the value's own iteration order: insertion order
// for ordered_json (records), ascending byte order for json (maps).
std::string toJson(const nlohmann::ordered_json& value);
std::string toJson(const nlohmann::json& value);

// The same, indented by two spaces per level (the configuration file).
std::string toIndentedJson(const nlohmann::ordered_json& value);

// The writer's forms appended to a text that is written piece by piece, for answers
// too large to build as a value first: reals in shortest round-trip form, whole ones
// without a fraction.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonNumber(std::string& out, double value);
void appendJsonInteger(std::string& out, int64_t value);

// Appends the JSON text of one value.
using JsonPiece = std::function<void(std::string& out)>;

// A member of an object built as a map: a value, or a piece that writes its value
// straight into the text.
struct MapMember {
  MapMember(std::string_view key, nlohmann::ordered_json value) : key(key), value(std::move(value)) {}
  MapMember(std::string_view key, JsonPiece piece) : key(key), piece(std::move(piece)) {}
  std::string_view key;
  nlohmann::ordered_json value;
  JsonPiece piece;
};

// An object built as a map, appended to out: its members in ascending byte order of
// their keys, while values that are records keep their own member order.
void appendMapObject(std::string& out, std::initializer_list<MapMember> members);

}  // namespace lintera
