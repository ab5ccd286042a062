#pragma once
// Reading SSC answers member by member, so that lookups chain through missing levels.

#include <nlohmann/json.hpp>

namespace lintera::ssc {

// The member `key` of an object; none when there is no object or no such member.
inline const nlohmann::json* member(const nlohmann::json* object, const char* key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

}  // namespace lintera::ssc
