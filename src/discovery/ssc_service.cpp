/*
 * Builds the multicast DNS queries for the SSC service and gathers the answers into address and
 * port pairs. The reader keeps what each datagram tells in maps keyed by lowercase names, then
 * joins them: an instance leads to its SRV record, the SRV target to its A records. The join runs
 * over everything gathered so far, so the pieces may come in any order and in separate datagrams.
 * What is still missing goes back to the caller as questions to send.
 */
#include "discovery/ssc_service.h"

#include <algorithm>

namespace lintera {
namespace {

constexpr uint16_t optType = 41;
constexpr uint16_t flagTruncated = 0x0200;
// Known answers are dropped by the responder when their lifetime is past half: claim the
// service's usual lifetime.
constexpr uint32_t knownAnswerTtl = 4500;

// Folds ASCII letters only, whatever the locale, so that spellings differing in case share one
// key.
std::string lowered(std::string_view name) {
  std::string result(name);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return result;
}

// The leading dot keeps the match on a label boundary, and the strict size test refuses a suffix
// with nothing before it.
bool isInstanceOfService(std::string_view name) {
  std::string suffix = "." + std::string(sscServiceName);
  return name.size() > suffix.size() && dns::sameName(name.substr(name.size() - suffix.size()), suffix);
}

// The pointers lead into the message, which must outlive them.
std::vector<const dns::Record*> recordsOf(const dns::Message& message) {
  std::vector<const dns::Record*> records;
  for (const auto* section : {&message.answers, &message.authorities, &message.additionals})
    for (const auto& record : *section)
      // A record with no lifetime says goodbye: what it named is gone.
      if (record.ttl > 0) records.push_back(&record);
  return records;
}

}  // namespace

std::string sscQuery(const std::vector<dns::Question>& questions, const std::vector<std::string>& knownInstances,
                     bool oneShot) {
  dns::Message query;
  for (const auto& question : questions)
    query.questions.push_back(
        {question.name, question.type, uint16_t(oneShot ? question.klass | dns::topClassBit : question.klass)});
  for (const auto& instance : knownInstances)
    query.answers.push_back({.name = std::string(sscServiceName),
                             .type = dns::PTR,
                             .klass = dns::classIn,
                             .ttl = knownAnswerTtl,
                             .target = instance});
  // The EDNS0 record: root name, its class the size of answer this querier takes.
  query.additionals.push_back({.name = "", .type = optType, .klass = answerSizeAsked});
  return dns::writeMessage(query);
}

std::string sscServiceQuery() { return sscQuery({{std::string(sscServiceName), dns::PTR, dns::classIn}}, {}, true); }

SscServiceReader::Step SscServiceReader::read(std::string_view datagram, uint16_t senderPort) {
  Step step;
  // Multicast DNS answers leave from its port; anything else is not one.
  if (senderPort != mdnsPort) return step;
  auto message = dns::readMessage(datagram);
  if (!message || (message->flags & dns::flagResponse) == 0) return step;
  auto records = recordsOf(*message);
  for (const auto* record : records) {
    if (record->type == dns::PTR && dns::sameName(record->name, sscServiceName) && isInstanceOfService(record->target))
      instances_.emplace(lowered(record->target), record->target);
    if (record->type == dns::SRV && isInstanceOfService(record->name) && record->port != 0) {
      instances_.emplace(lowered(record->name), record->name);
      instancesWithService_.insert(lowered(record->name));
      services_.insert({lowered(record->target), record->port});
    }
    // Kept for every host, since an address may come before the SRV record that makes it matter.
    if (record->type == dns::A) hostAddresses_[lowered(record->name)].insert(record->address);
  }
  for (const auto& [target, port] : services_) {
    auto addresses = hostAddresses_.find(target);
    if (addresses == hostAddresses_.end()) {
      ask(step, target, dns::A);
      continue;
    }
    for (uint32_t address : addresses->second) {
      SscService service{address, port};
      if (std::find(found_.begin(), found_.end(), service) != found_.end()) continue;
      found_.push_back(service);
      step.found.push_back(service);
    }
  }
  // The key finds the instance, but the question carries the name as first written.
  for (const auto& [instance, written] : instances_)
    if (!instancesWithService_.contains(instance)) ask(step, written, dns::SRV);
  // Asked again only if the list grew: with 12 instances at the last ask, another truncated answer
  // naming the same 12 asks nothing, while one that brings a 13th does. It goes past ask(), which
  // would let this question through only once.
  if ((message->flags & flagTruncated) != 0 && instances_.size() > instancesAtLastAsk_) {
    instancesAtLastAsk_ = instances_.size();
    step.toAsk.push_back({std::string(sscServiceName), dns::PTR, dns::classIn});
  }
  return step;
}

std::vector<std::string> SscServiceReader::instances() const {
  std::vector<std::string> names;
  for (const auto& [instance, written] : instances_) names.push_back(written);
  return names;
}

void SscServiceReader::ask(Step& step, std::string name, uint16_t type) {
  // Recorded as soon as it is handed out, so one reader never repeats a name and type, even if no
  // answer comes.
  if (!asked_.insert({lowered(name), type}).second) return;
  step.toAsk.push_back({std::move(name), type, dns::classIn});
}

}  // namespace lintera
