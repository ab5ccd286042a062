#pragma once
// Shure receivers announce themselves with SLP messages; this tells one from other
// bytes that reach the port. No I/O.

#include <cstdint>
#include <string_view>

namespace lintera {

inline constexpr uint32_t slpGroup = 0xEFFFFEFD;  // 239.255.254.253
inline constexpr uint16_t slpPort = 8427;

// Whether the datagram opens with a whole SLP header (version 1 or 2, a known
// function, a length that the datagram holds).
bool isSlpMessage(std::string_view datagram);

// The device class that the message's "cd:" attribute names (up to the closing parenthesis or
// the next comma); empty when it names none.
std::string_view slpDeviceClass(std::string_view datagram);

}  // namespace lintera
