/*
 * Compares a reported value with the one asked for or the one held before, to tell a confirmation
 * from a move elsewhere.
 */
#include "drivers/sennheiser/confirmation.h"

#include <cmath>

#include "core/text.h"

namespace lintera::ssc {

bool settlesChange(const nlohmann::json& asked, const nlohmann::json& reported, bool ownAnswer) {
  if (ownAnswer) return true;
  // Only the report is truncated: 470200.5 settles an asked 470200.
  if (asked.is_number() && reported.is_number()) return std::trunc(reported.get<double>()) == asked.get<double>();
  if (asked.is_string() && reported.is_string())
    return trimSpace(reported.get_ref<const std::string&>()) == asked.get_ref<const std::string&>();
  // Values of different kinds, such as null for a name, settle nothing.
  return false;
}

bool showsWhereItWent(const nlohmann::json& before, const nlohmann::json& reported) {
  // The same loose comparison applies, so 470200.5 is no move from 470200.
  if (settlesChange(before, reported, false)) return false;
  return !reported.is_string() || !trimSpace(reported.get_ref<const std::string&>()).empty();
}

}  // namespace lintera::ssc
