/*
 * Reads and writes IPv4 addresses, masks and prefixes as plain numbers in host byte order, and
 * decides which addresses are worth probing.
 */
#include "registry/local_networks.h"

namespace lintera {

std::string ipv4Text(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

int prefixOfMask(uint32_t mask) {
  int ones = 0;
  while (ones < 32 && (mask & (0x80000000u >> ones)) != 0) ++ones;
  uint32_t expected = ones == 0 ? 0 : ~uint32_t(0) << (32 - ones);
  return mask == expected ? ones : -1;
}

std::string Ipv4Network::label() const { return ipv4Text(address) + "/" + std::to_string(prefix < 0 ? 0 : prefix); }

std::vector<std::string> labelsOf(const std::vector<Ipv4Network>& networks) {
  std::vector<std::string> labels;
  for (const auto& network : networks) labels.push_back(network.label());
  return labels;
}

bool onLocalNetwork(uint32_t address, const std::vector<Ipv4Network>& networks) {
  bool inside = false;
  for (const auto& network : networks) {
    // An own address rules itself out even if another network holds it, so a match only sets
    // inside and the loop goes on.
    if (address == network.address) return false;
    // Masks that are not a run of ones, and /31 and /32, hold no hosts to probe.
    if (network.prefix < 0 || network.prefix > 30) continue;
    // For /24 this is 0xFF: host 0 is the network number and 255 the broadcast address.
    uint32_t hostBits = network.prefix == 0 ? ~uint32_t(0) : ~(~uint32_t(0) << (32 - network.prefix));
    bool sameNetwork = (address & ~hostBits) == (network.address & ~hostBits);
    uint32_t host = address & hostBits;
    if (sameNetwork && host != 0 && host != hostBits) inside = true;
  }
  return inside;
}

std::vector<uint32_t> addressesOf(const std::vector<Ipv4Network>& networks) {
  std::vector<uint32_t> addresses;
  for (const auto& network : networks) addresses.push_back(network.address);
  return addresses;
}

std::vector<std::string> localIPs() { return labelsOf(localNets()); }

}  // namespace lintera
