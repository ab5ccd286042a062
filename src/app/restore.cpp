/*
 * Turns one remembered entry into host, port, brand and protocol, splitting at the bars first and
 * the address afterwards. An unknown protocol or a port outside 1 to 65535 rejects the entry.
 */
#include "app/restore.h"

#include "core/host_port.h"
#include "protocol/brands.h"

namespace lintera {

std::optional<RememberedReceiver> parseRemembered(const std::string& entry) {
  size_t bar = entry.find('|');
  if (bar == std::string::npos) return std::nullopt;
  std::string address = entry.substr(0, bar);
  RememberedReceiver receiver{address, 0, entry.substr(bar + 1), ""};
  if (size_t second = receiver.brand.find('|'); second != std::string::npos) {
    // Copied before resize cuts it off the brand.
    receiver.protocol = receiver.brand.substr(second + 1);
    receiver.brand.resize(second);
    if (!protocolNamed(receiver.protocol)) return std::nullopt;
  }
  int64_t port = 0;
  if (auto split = splitHostPort(address)) {
    receiver.host = split->host;
    port = leadingInteger(split->port).value_or(0);
  } else if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    receiver.host = address.substr(1, address.size() - 2);  // an IPv6 host on its brand's port
  }
  // An address without a port, or with an empty, zero or non-numeric one, falls back to the
  // brand's port.
  if (port == 0) port = defaultPort(receiver.brand, receiver.protocol);
  if (port <= 0 || port > 65535) return std::nullopt;
  receiver.port = static_cast<int>(port);
  return receiver;
}

}  // namespace lintera
