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
  // The host's address is left out of the answers about the service, and given only to a
  // question for it (as a responder does whose answer had no room left for it).
  bool addressOnlyWhenAsked = false;
};

struct MdnsReply {
  std::string message;
  bool unicast = false;  // to the querier's address and port; else to the group
};

// The receiver's answer to a multicast DNS query, as a standard responder gives it: the
// PTR of "_ssc._udp.local" to its instance, the instance's SRV and TXT, and its host's A
// record, each to the question that names it (or ANY), with the records that go with an
// answer as additionals. Records that the query already holds as known answers, with at
// least half their lifetime left, are left out. A query from a port other than 5353 (a
// one-shot querier) is answered to that port with the query's id and questions and
// lifetimes of at most 10 s; one sent to the receiver's own address, or with the
// unicast-answer bit, to the querier; others to the group. Nothing when nothing is left.
std::optional<MdnsReply> answerMdnsQuery(std::string_view datagram, uint16_t sourcePort, bool toGroup,
                                         const SscInstance& instance);

// What the receiver multicasts when it stops: its records with a lifetime of 0.
std::string mdnsGoodbye(const SscInstance& instance);

}  // namespace lintera::sim
