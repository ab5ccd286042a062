#pragma once
// SSC receivers publish the DNS-SD service "_ssc._udp" over multicast DNS: the query
// that asks for it and the reading of the answers. No I/O.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lintera {

inline constexpr std::string_view sscServiceName = "_ssc._udp.local";
inline constexpr uint32_t mdnsGroup = 0xE00000FB;  // 224.0.0.251
inline constexpr uint16_t mdnsPort = 5353;

// Where an SSC receiver said it listens.
struct SscService {
  uint32_t address = 0;  // host byte order
  uint16_t port = 0;
  bool operator==(const SscService&) const = default;
};

// A one-shot query for the service's instances that asks for unicast answers.
std::string sscServiceQuery();

// The services that a multicast DNS answer names: every SRV record of an instance of
// the service, at each address that an A record of the same message gives its target,
// else at the sender's. Anything that is not a well-formed answer from port 5353 names
// none.
std::vector<SscService> sscServicesIn(std::string_view datagram, uint32_t sender, uint16_t senderPort);

}  // namespace lintera
