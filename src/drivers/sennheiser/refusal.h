#pragma once
// How an SSC receiver's error report refuses pending set operations: its
// compact text decides which channels it names and which code it carries.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lintera::ssc {

// The error value as compact JSON text with members in byte order; the two
// functions below read this text.
std::string errorValueText(const nlohmann::json& errorValue);

// Whether the text names channel ch anywhere ("rx1" also inside "rx12").
bool refusalNamesChannel(std::string_view errorText, int ch);

// "valor não aceito", followed by " · código NNN" when the text's last run of
// digits is at least three long (NNN: its last three digits).
std::string refusalText(std::string_view errorText);

}  // namespace lintera::ssc
