#pragma once
// How ew G3/G4 racks are found: the `devinfo` request multicast to 224.0.0.251:8133, which
// every unit answers from port 8133 with `Model=... ID=<MAC> IPA=<address>`. Pure: no I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lintera::ewg {

inline constexpr uint32_t devinfoGroup = 0xE00000FB;  // 224.0.0.251
inline constexpr uint16_t devinfoPort = 8133;

// The request exactly as the units expect it: a shorter one is ignored.
std::string devinfoRequest();

struct DevinfoAnswer {
  std::string model;
  std::string id;       // the unit's MAC address, as it wrote it
  std::string address;  // its own idea of its IPv4 address
};

// The answer's fields; none for a datagram without a model.
std::optional<DevinfoAnswer> readDevinfoAnswer(std::string_view datagram);

// The answer a unit gives (the emulator answers with it).
std::string devinfoAnswerText(const DevinfoAnswer& answer);

}  // namespace lintera::ewg
