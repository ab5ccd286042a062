/*
 * Builds test names by copying the kept characters and joining what remains.
 */
#include "support/case_names.h"

namespace lintera::testing {

std::string caseName(std::string_view description) {
  std::string name;
  bool gap = false;
  for (char c : description) {
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) {
      gap = !name.empty();
      continue;
    }
    // Written only before a kept character, so "(a - b!)" gives "a_b".
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

}  // namespace lintera::testing
