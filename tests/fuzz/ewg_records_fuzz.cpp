// A datagram from an ew G3/G4 rack: split into records, applied to a live record, errors worded.

#include <cstdint>
#include <string_view>

#include "drivers/ew_g/replies.h"
#include "registry/device.h"
#include "registry/device_json.h"

namespace {

struct WordingSink : lintera::ewg::ReplySink {
  void seenName(const std::string&) override {}
  void seenFrequency(int64_t) override {}
  void refused(const lintera::ewg::ReceiverError& error) override { lintera::ewg::reasonOf(error); }
  void configCount(int) override {}
  void limits(const std::vector<lintera::ewg::RfBand>&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  Device dev;
  WordingSink sink;
  ewg::TransmitterSigns signs;
  ewg::handleDatagram(dev, std::string_view(reinterpret_cast<const char*>(data), size), 1, signs, sink);
  std::string listed;
  appendDeviceViewJson(listed, dev.snapshot());
  return 0;
}
