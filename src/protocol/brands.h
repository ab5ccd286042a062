#pragma once
// The receiver brands this program speaks to: the names that config.json stores and the
// API shows, and the port each brand's receivers are controlled on.

#include <cstdint>
#include <string_view>

namespace lintera {

struct Brand {
  const char* name;
  uint16_t port;  // TCP for Shure, UDP for Sennheiser (SSC)
};

namespace brands {
inline constexpr Brand shure{"Shure", 2202};
inline constexpr Brand sennheiser{"Sennheiser", 45};
}  // namespace brands

// The brand stored under that name (exact case), or null for one this program does not know.
constexpr const Brand* brandNamed(std::string_view name) {
  for (const Brand* brand : {&brands::shure, &brands::sennheiser})
    if (brand->name == name) return brand;
  return nullptr;
}

}  // namespace lintera
