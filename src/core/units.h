#pragma once

#include <string>

namespace lintera {

// Kilohertz as megahertz with exactly three decimals, as messages show frequencies (550.125).
std::string megahertz(double kHz);

}  // namespace lintera
