// A datagram on the multicast DNS or SLP port, from anyone: read as a DNS message,
// as answers naming SSC receivers, as a query the emulator answers, and as an SLP
// announcement. What is read is written again and must read again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "discovery/dns_message.h"
#include "discovery/slp_message.h"
#include "discovery/ssc_service.h"
#include "protocol/uhfr/frames.h"
#include "receptor_sim/announcements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  std::string_view datagram(reinterpret_cast<const char*>(data), size);
  SscServiceReader().read(datagram, mdnsPort);
  sim::answerMdnsQuery(datagram, 50000, true, {"Palco", 0xA9FE0002, 4545});
  if (isSlpMessage(datagram)) uhfr::modelOfDeviceClass(slpDeviceClass(datagram));
  if (auto message = dns::readMessage(datagram)) {
    // Labels may hold dots, so the names may split differently; the message stays readable.
    if (!dns::readMessage(dns::writeMessage(*message))) std::abort();
  }
  return 0;
}
