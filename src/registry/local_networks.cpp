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

std::string Ipv4Network::label() const {
  return ipv4Text(address) + "/" + std::to_string(prefix < 0 ? 0 : prefix);
}

std::vector<std::string> labelsOf(const std::vector<Ipv4Network>& networks) {
  std::vector<std::string> labels;
  for (const auto& network : networks) labels.push_back(network.label());
  return labels;
}

std::vector<std::string> localIPs() { return labelsOf(localNets()); }

}  // namespace lintera
