// A datagram from a UHF-R receiver (or anyone on its port): cut into frames and applied to a
// live record, as the driver does, and read as a scan's answer.

#include <cstdint>
#include <string_view>

#include "protocol/uhfr/frames.h"
#include "protocol/uhfr/replies.h"
#include "registry/device.h"
#include "registry/device_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  Device dev;
  dev.Model = size % 2 == 0 ? "UR4S" : "";  // one channel, or as many as one not known may have
  std::string_view datagram(reinterpret_cast<const char*>(data), size);
  for (std::string_view frame : uhfr::framesOf(datagram)) uhfr::handleFrame(dev, frame, 1);
  uhfr::holdsReport(datagram);
  uhfr::modelOfDeviceClass(datagram);
  std::string listed;
  appendDeviceViewJson(listed, dev.snapshot());
  return 0;
}
