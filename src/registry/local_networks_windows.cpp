/*
 * Lists the IPv4 addresses of the adapters that are up and not loopback, through
 * GetAdaptersAddresses; a failed call gives an empty list.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

#include "registry/local_networks.h"

namespace lintera {

std::vector<Ipv4Network> localNets() {
  std::vector<Ipv4Network> networks;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // When the buffer is too small the call writes the size it needs into size, and the next round
  // grows the buffer to it. Adapters may appear between two calls, hence a third try.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return networks;
  // The adapters and their addresses lie inside buffer, which must stay untouched while they are
  // walked.
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
      networks.push_back({ip, static_cast<int>(unicast->OnLinkPrefixLength)});
    }
  }
  return networks;
}

}  // namespace lintera
