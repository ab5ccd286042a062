#pragma once
// This computer's IPv4 networks: shown in the banner, the API and the panel, and scanned.

#include <cstdint>
#include <string>
#include <vector>

namespace lintera {

struct Ipv4Network {
  uint32_t address = 0;  // as assigned (not the network number), host byte order
  int prefix = 0;        // -1 when the mask is not a run of ones followed by zeros
  std::string label() const;
};

std::string ipv4Text(uint32_t address);
// The prefix length of a mask, or -1 when it is not contiguous.
int prefixOfMask(uint32_t mask);

// Up, non-loopback interfaces in the system's order; their IPv4 addresses in order.
std::vector<Ipv4Network> localNets();
std::vector<std::string> localIPs();
// Whether the address is a host of one of the networks (by its real prefix), other
// than their own addresses, network numbers and broadcast addresses.
bool onLocalNetwork(uint32_t address, const std::vector<Ipv4Network>& networks);
// The networks' own addresses, one per network.
std::vector<uint32_t> addressesOf(const std::vector<Ipv4Network>& networks);
// The networks as texts such as 192.168.1.10/24.
std::vector<std::string> labelsOf(const std::vector<Ipv4Network>& networks);

}  // namespace lintera
