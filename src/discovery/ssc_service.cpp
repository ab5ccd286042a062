#include "discovery/ssc_service.h"

#include <algorithm>

#include "discovery/dns_message.h"

namespace lintera {
namespace {

bool isInstanceOfService(std::string_view name) {
  std::string suffix = "." + std::string(sscServiceName);
  return name.size() > suffix.size() && dns::sameName(name.substr(name.size() - suffix.size()), suffix);
}

std::vector<const dns::Record*> recordsOf(const dns::Message& message) {
  std::vector<const dns::Record*> records;
  for (const auto* section : {&message.answers, &message.authorities, &message.additionals})
    for (const auto& record : *section) records.push_back(&record);
  return records;
}

}  // namespace

std::string sscServiceQuery() {
  dns::Message query;
  query.questions.push_back({std::string(sscServiceName), dns::PTR, dns::classIn | dns::topClassBit});
  return dns::writeMessage(query);
}

std::vector<SscService> sscServicesIn(std::string_view datagram, uint32_t sender, uint16_t senderPort) {
  std::vector<SscService> services;
  // Multicast DNS answers leave from its port; anything else is not one.
  if (senderPort != mdnsPort) return services;
  auto message = dns::readMessage(datagram);
  if (!message || (message->flags & dns::flagResponse) == 0) return services;
  auto records = recordsOf(*message);
  for (const auto* service : records) {
    if (service->type != dns::SRV || !isInstanceOfService(service->name) || service->port == 0) continue;
    std::vector<uint32_t> addresses;
    for (const auto* host : records)
      if (host->type == dns::A && dns::sameName(host->name, service->target)) addresses.push_back(host->address);
    if (addresses.empty()) addresses.push_back(sender);
    for (uint32_t address : addresses) {
      SscService found{address, service->port};
      if (std::find(services.begin(), services.end(), found) == services.end()) services.push_back(found);
    }
  }
  return services;
}

}  // namespace lintera
