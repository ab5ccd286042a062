/*
 * Lists the IPv4 addresses of the interfaces that are up and not loopback, through getifaddrs; a
 * failed call gives an empty list.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "registry/local_networks.h"

namespace lintera {

std::vector<Ipv4Network> localNets() {
  std::vector<Ipv4Network> networks;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return networks;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    // A missing mask becomes 0, which gives prefix 0.
    uint32_t mask = entry->ifa_netmask ? ntohl(reinterpret_cast<sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr) : 0;
    networks.push_back({address, prefixOfMask(mask)});
  }
  // The entries were copied as numbers, so the system's list can go.
  freeifaddrs(list);
  return networks;
}

}  // namespace lintera
