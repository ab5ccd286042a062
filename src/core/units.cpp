/*
 * Formats kilohertz as megahertz text: 550125 becomes "550.125".
 */
#include "core/units.h"

#include <cstdio>

namespace lintera {

std::string megahertz(double kHz) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", kHz / 1000);
  return text;
}

}  // namespace lintera
