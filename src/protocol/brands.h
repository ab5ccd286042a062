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

// Receivers of a brand that speak another protocol than the brand's usual one (above). An empty
// protocol is the usual one; the configuration keeps the others apart, so that a version that
// does not speak them skips them.
struct Protocol {
  const char* name;
  const char* brand;
  uint16_t port;  // UDP for both
};

namespace protocols {
inline constexpr Protocol ewG3G4{"ew-g3g4", "Sennheiser", 53212};  // ew G3/G4 racks: text records
inline constexpr Protocol uhfR{"uhf-r", "Shure", 2202};            // UHF-R: "* ... *" frames
}  // namespace protocols

// The protocol stored under that name (exact case), or null for one this program does not know.
constexpr const Protocol* protocolNamed(std::string_view name) {
  for (const Protocol* protocol : {&protocols::ewG3G4, &protocols::uhfR})
    if (protocol->name == name) return protocol;
  return nullptr;
}

// The port a receiver of that brand and protocol listens on unless told otherwise; 0 when either
// is unknown.
constexpr uint16_t defaultPort(std::string_view brand, std::string_view protocol) {
  if (protocol.empty()) {
    const Brand* known = brandNamed(brand);
    return known ? known->port : 0;
  }
  const Protocol* known = protocolNamed(protocol);
  return known && known->brand == brand ? known->port : 0;
}

}  // namespace lintera
