#include "receptor_sim/announcements.h"

#include <algorithm>

#include "discovery/dns_message.h"
#include "discovery/ssc_service.h"
#include "registry/local_networks.h"

namespace lintera::sim {
namespace {

constexpr uint8_t slpVersion = 2;
constexpr uint8_t slpServiceAgentAdvert = 11;
constexpr std::string_view slpLanguage = "en";
constexpr uint16_t opcodeBits = 0x7800;
// Multicast DNS record lifetimes: names of services, and host records.
constexpr uint32_t serviceTtl = 4500;
constexpr uint32_t hostTtl = 120;
// A one-shot querier is no cache of the group's: short lifetimes, no cache-flush bit.
constexpr uint32_t oneShotTtl = 10;

void put16(std::string& out, size_t value) {
  out += char((value >> 8) & 0xFF);
  out += char(value & 0xFF);
}

void putText(std::string& out, std::string_view text) {
  put16(out, text.size());
  out += text;
}

// A host name that is one label: dots of the address become dashes.
std::string dashed(uint32_t address) {
  std::string text = ipv4Text(address);
  for (char& c : text)
    if (c == '.') c = '-';
  return text;
}

bool asksForService(const dns::Question& question) {
  uint16_t klass = question.klass & ~dns::topClassBit;
  return dns::sameName(question.name, sscServiceName) && (question.type == dns::PTR || question.type == dns::ANY) &&
         (klass == dns::classIn || klass == dns::ANY);
}

}  // namespace

std::string slpAnnouncement(uint32_t address, std::string_view model, uint16_t xid) {
  std::string body;
  putText(body, "service:service-agent://" + ipv4Text(address));
  putText(body, "DEFAULT");
  putText(body, "(cd:" + std::string(model) + ")");
  body += '\0';  // no authentication blocks

  std::string header;
  header += char(slpVersion);
  header += char(slpServiceAgentAdvert);
  size_t length = 14 + slpLanguage.size() + body.size();
  header += char((length >> 16) & 0xFF);
  put16(header, length & 0xFFFF);
  put16(header, 0);                // flags
  header += std::string(3, '\0');  // no extension
  put16(header, xid);
  putText(header, slpLanguage);
  return header + body;
}

std::optional<MdnsReply> answerSscQuery(std::string_view datagram, uint16_t sourcePort, const SscInstance& instance) {
  auto query = dns::readMessage(datagram);
  if (!query || (query->flags & (dns::flagResponse | opcodeBits)) != 0) return std::nullopt;
  const dns::Question* asked = nullptr;
  for (const auto& question : query->questions)
    if (asksForService(question)) asked = &question;
  if (asked == nullptr) return std::nullopt;

  bool oneShot = sourcePort != mdnsPort;
  uint16_t cacheFlush = oneShot ? 0 : dns::topClassBit;
  auto ttl = [&](uint32_t wanted) { return oneShot ? std::min(wanted, oneShotTtl) : wanted; };
  std::string instanceName = instance.name + "." + std::string(sscServiceName);
  std::string host = "ewdx-" + dashed(instance.address) + ".local";

  dns::Message reply{.id = oneShot ? query->id : uint16_t(0), .flags = dns::flagResponse | dns::flagAuthoritative};
  if (oneShot) reply.questions.push_back(*asked);
  reply.answers.push_back({.name = std::string(sscServiceName),
                           .type = dns::PTR,
                           .klass = dns::classIn,
                           .ttl = ttl(serviceTtl),
                           .target = instanceName});
  reply.additionals.push_back({.name = instanceName,
                               .type = dns::SRV,
                               .klass = uint16_t(dns::classIn | cacheFlush),
                               .ttl = ttl(hostTtl),
                               .target = host,
                               .port = instance.port});
  reply.additionals.push_back({.name = instanceName,
                               .type = dns::TXT,
                               .klass = uint16_t(dns::classIn | cacheFlush),
                               .ttl = ttl(serviceTtl),
                               .data = std::string(1, '\0')});
  reply.additionals.push_back({.name = host,
                               .type = dns::A,
                               .klass = uint16_t(dns::classIn | cacheFlush),
                               .ttl = ttl(hostTtl),
                               .address = instance.address});
  return MdnsReply{dns::writeMessage(reply), oneShot || (asked->klass & dns::topClassBit) != 0};
}

}  // namespace lintera::sim
