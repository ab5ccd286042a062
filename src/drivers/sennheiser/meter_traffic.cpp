/*
 * Recognises meter messages by looking at the start of the text and searching it for a
 * subscription, without parsing the JSON.
 */
#include "drivers/sennheiser/meter_traffic.h"

namespace lintera::ssc {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool aboutMeters(std::string_view message) {
  size_t at = 0;
  while (at < message.size() && isSpace(message[at])) ++at;
  if (at < message.size() && message[at] == '{') ++at;
  while (at < message.size() && isSpace(message[at])) ++at;
  // On blank input the position equals the size, and substr then gives an empty view.
  std::string_view first = message.substr(at);
  // The closing quote matters: without it "mates" would pass for "m".
  return first.starts_with("\"m\"") || first.starts_with("\"mm\"") ||
         message.find("\"subscribe\"") != std::string_view::npos;
}

}  // namespace lintera::ssc
