/*
 * Builds the datagrams with which emulated receivers announce themselves, and keeps no state
 * between calls. The SLP announcement is written field by field with put16 and putText. The
 * multicast DNS side starts from the four records of recordsOf, used for answers and goodbyes
 * alike, so what is withdrawn is what was announced. An answer is made by matching each question
 * of the query against those records, then removing what the querier already holds, then writing
 * what is left.
 */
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
// The four opcode bits of the DNS flags word; all are zero in a standard query.
constexpr uint16_t opcodeBits = 0x7800;
// Multicast DNS record lifetimes: names of services, and host records.
constexpr uint32_t serviceTtl = 4500;
constexpr uint32_t hostTtl = 120;
// A one-shot querier is no cache of the group's: short lifetimes, no cache-flush bit.
constexpr uint32_t oneShotTtl = 10;

// Writes the high byte first, as both protocols want it: 0x1234 becomes 0x12, 0x34. Bits above the
// sixteenth are dropped, so a caller with a larger value has to split it.
void put16(std::string& out, size_t value) {
  out += char((value >> 8) & 0xFF);
  out += char(value & 0xFF);
}

// The length goes before the text in two bytes, so a text has to stay below 65536 bytes.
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

struct InstanceRecords {
  dns::Record ptr, srv, txt, a;
};

// ttlLimit caps both lifetimes: 4500 leaves them at 4500 and 120, 10 brings both down to 10, and 0
// makes a goodbye. cacheFlush is either 0 or the top class bit.
InstanceRecords recordsOf(const SscInstance& instance, uint32_t ttlLimit, uint16_t cacheFlush) {
  std::string instanceName = instance.name + "." + std::string(sscServiceName);
  std::string host = "ewdx-" + dashed(instance.address) + ".local";
  // Only the records that belong to this one instance or host carry the cache-flush bit. The PTR's
  // name is shared by all the receivers, and the bit there would make caches drop the PTRs of the
  // others.
  uint16_t unique = uint16_t(dns::classIn | cacheFlush);
  return {
      {.name = std::string(sscServiceName),
       .type = dns::PTR,
       .klass = dns::classIn,
       .ttl = std::min(serviceTtl, ttlLimit),
       .target = instanceName},
      {.name = instanceName,
       .type = dns::SRV,
       .klass = unique,
       .ttl = std::min(hostTtl, ttlLimit),
       .target = host,
       .port = instance.port},
      {.name = instanceName,
       .type = dns::TXT,
       .klass = unique,
       .ttl = std::min(serviceTtl, ttlLimit),
       .data = std::string(1, '\0')},
      {.name = host, .type = dns::A, .klass = unique, .ttl = std::min(hostTtl, ttlLimit), .address = instance.address}};
}

bool asks(const dns::Question& question, const dns::Record& record) {
  // In a question the top bit of the class asks for a unicast answer and is no part of the class,
  // so it is masked off before comparing.
  uint16_t klass = question.klass & ~dns::topClassBit;
  return dns::sameName(question.name, record.name) && (question.type == record.type || question.type == dns::ANY) &&
         (klass == dns::classIn || klass == dns::ANY);
}

bool sameData(const dns::Record& a, const dns::Record& b) {
  // Class and lifetime are left out on purpose: a known answer may carry another flush bit or a
  // lifetime that has partly run down, and is still the same record.
  return dns::sameName(a.name, b.name) && a.type == b.type && dns::sameName(a.target, b.target) && a.port == b.port &&
         a.address == b.address && a.data == b.data;
}

// The querier already holds it, and for long enough.
bool knownTo(const dns::Message& query, const dns::Record& record) {
  // With a lifetime of 120 s, a copy with 60 s or more left suppresses the record; one with 59 s
  // is renewed.
  return std::any_of(query.answers.begin(), query.answers.end(),
                     [&](const dns::Record& known) { return sameData(known, record) && known.ttl >= record.ttl / 2; });
}

void addOnce(std::vector<dns::Record>& records, const dns::Record& record) {
  // Several questions may match one record, such as a PTR and an ANY question for the same name,
  // and it must be sent once.
  if (std::none_of(records.begin(), records.end(), [&](const dns::Record& r) { return sameData(r, record); }))
    records.push_back(record);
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
  // The fixed fields add up to 14 bytes: version 1, function 1, length 3, flags 2, extension 3,
  // xid 2 and the language's own length 2. The total covers the header itself, so a change to the
  // fields below has to change this number.
  size_t length = 14 + slpLanguage.size() + body.size();
  // The length takes three bytes: the top one here, the other two through put16.
  header += char((length >> 16) & 0xFF);
  put16(header, length & 0xFFFF);
  put16(header, 0);                // flags
  header += std::string(3, '\0');  // no extension
  put16(header, xid);
  putText(header, slpLanguage);
  return header + body;
}

std::optional<MdnsReply> answerMdnsQuery(std::string_view datagram, uint16_t sourcePort, bool toGroup,
                                         const SscInstance& instance) {
  auto query = dns::readMessage(datagram);
  // Other responders' answers arrive on the same group and port, so a message with the response
  // flag is dropped, as is one that does not read.
  if (!query || (query->flags & (dns::flagResponse | opcodeBits)) != 0) return std::nullopt;
  bool oneShot = sourcePort != mdnsPort;
  auto records = recordsOf(instance, oneShot ? oneShotTtl : serviceTtl, oneShot ? 0 : dns::topClassBit);

  std::vector<dns::Record> answers, additionals;
  std::vector<dns::Question> answered;
  bool unicastAsked = false;
  for (const auto& question : query->questions) {
    // Comparing sizes after the checks shows whether this question added an answer; only such a
    // question is repeated to a one-shot querier or has its unicast bit heeded.
    size_t before = answers.size();
    if (asks(question, records.ptr)) {
      addOnce(answers, records.ptr);
      addOnce(additionals, records.srv);
      addOnce(additionals, records.txt);
      if (!instance.addressOnlyWhenAsked) addOnce(additionals, records.a);
    }
    if (asks(question, records.srv)) {
      addOnce(answers, records.srv);
      if (!instance.addressOnlyWhenAsked) addOnce(additionals, records.a);
    }
    if (asks(question, records.txt)) addOnce(answers, records.txt);
    if (asks(question, records.a)) addOnce(answers, records.a);
    if (answers.size() == before) continue;
    answered.push_back(question);
    unicastAsked = unicastAsked || (question.klass & dns::topClassBit) != 0;
  }
  std::erase_if(answers, [&](const dns::Record& record) { return knownTo(*query, record); });
  if (answers.empty()) return std::nullopt;
  // A record goes into one section only: when PTR and SRV are both asked for, the SRV is already
  // an answer and leaves the additionals. This has to run after the known answers are removed.
  std::erase_if(additionals, [&](const dns::Record& record) {
    return knownTo(*query, record) ||
           std::any_of(answers.begin(), answers.end(), [&](const dns::Record& r) { return sameData(r, record); });
  });

  // Replies to the group carry id 0 and no questions; a one-shot querier needs its own id and
  // questions back to match the reply.
  dns::Message reply{.id = oneShot ? query->id : uint16_t(0), .flags = dns::flagResponse | dns::flagAuthoritative};
  if (oneShot) reply.questions = answered;
  reply.answers = std::move(answers);
  reply.additionals = std::move(additionals);
  return MdnsReply{dns::writeMessage(reply), oneShot || !toGroup || unicastAsked};
}

std::string mdnsGoodbye(const SscInstance& instance) {
  // The limit of 0 sets every lifetime to 0, which tells caches to forget the records.
  auto records = recordsOf(instance, 0, dns::topClassBit);
  dns::Message goodbye{.flags = dns::flagResponse | dns::flagAuthoritative};
  goodbye.answers = {records.ptr, records.srv, records.txt, records.a};
  return dns::writeMessage(goodbye);
}

}  // namespace lintera::sim
