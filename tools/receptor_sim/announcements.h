#pragma once
// How the emulated receivers make themselves known, as bytes: a Shure receiver's
// SLP announcement, and an EW-DX's multicast DNS answer for its SSC service. No I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lintera::sim {

// An SLP (version 2) service agent advertisement naming the receiver's address and,
// in its "cd:" attribute, its model.
std::string slpAnnouncement(uint32_t address, std::string_view model, uint16_t xid);

struct SscInstance {
  std::string name;  // the receiver's name, the service instance's label
  uint32_t address = 0;
  uint16_t port = 0;
};

struct MdnsReply {
  std::string message;
  bool unicast = false;  // to the querier's address and port; else to the group
};

// The receiver's answer to a multicast DNS query for "_ssc._udp.local" (PTR or ANY):
// the PTR to its instance, with the instance's SRV and TXT and its host's A record.
// A query from a port other than 5353 (a one-shot querier) is answered to that port
// with the query's id and question, as multicast DNS asks; one with the unicast-answer
// bit to the querier; others to the group. Nothing for anything else.
std::optional<MdnsReply> answerSscQuery(std::string_view datagram, uint16_t sourcePort, const SscInstance& instance);

}  // namespace lintera::sim
