#pragma once
// SSC receivers publish the DNS-SD service "_ssc._udp" over multicast DNS: the queries
// that ask for it and the reading of the answers. No I/O.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/dns_message.h"

namespace lintera {

inline constexpr std::string_view sscServiceName = "_ssc._udp.local";
inline constexpr uint32_t mdnsGroup = 0xE00000FB;  // 224.0.0.251
inline constexpr uint16_t mdnsPort = 5353;
// What a query asks of the answer's size (EDNS0): the most multicast DNS allows, so that a
// responder that publishes many services sends them all in one answer.
inline constexpr uint16_t answerSizeAsked = 9000;

// Where an SSC receiver said it listens.
struct SscService {
  uint32_t address = 0;  // host byte order
  uint16_t port = 0;
  bool operator==(const SscService&) const = default;
};

// A query with the questions, and as known answers the instances already heard (a responder
// leaves those out, so that one whose answer did not fit sends the rest), asking for answers
// of up to answerSizeAsked bytes. A one-shot query (sent from a port other than 5353) asks
// for unicast answers.
std::string sscQuery(const std::vector<dns::Question>& questions, const std::vector<std::string>& knownInstances,
                     bool oneShot);
// The one-shot query for the service's instances, none known yet.
std::string sscServiceQuery();

// Reads the answers to the queries of one scan, as a standard responder gives them: an
// answer may name instances without their SRV records, or an SRV target without its
// address; what is missing is asked for, and found once it comes in a later answer.
class SscServiceReader {
 public:
  struct Step {
    // Services whose address is now known, each told once.
    std::vector<SscService> found;
    // What to ask next: the SRV of instances named alone, the address of targets, and the
    // instances again (with the known ones) after an answer that was cut short.
    std::vector<dns::Question> toAsk;
  };
  // Anything that is not a well-formed answer from port 5353 gives nothing.
  Step read(std::string_view datagram, uint16_t senderPort);
  // The instances heard, for the known answers of the next query.
  std::vector<std::string> instances() const;

 private:
  void ask(Step& step, std::string name, uint16_t type);

  std::map<std::string, std::string> instances_;  // lowered name, as written
  std::set<std::string> instancesWithService_;
  std::map<std::string, std::set<uint32_t>> hostAddresses_;  // lowered host name
  std::set<std::pair<std::string, uint16_t>> services_;      // lowered target, port
  std::set<std::pair<std::string, uint16_t>> asked_;         // lowered name, type
  std::vector<SscService> found_;
  size_t instancesAtLastAsk_ = 0;
};

}  // namespace lintera
