// Bytes from a Shure receiver: cut into frames and applied to a live record.

#include <cstdint>
#include <string_view>

#include "drivers/shure/replies.h"
#include "protocol/shure/framing.h"
#include "registry/device.h"
#include "registry/device_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  Device dev;
  dev.Model = size % 2 == 0 ? "SLXD4" : "ULXD4Q";  // both SAMPLE layouts
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  shure::FrameScanner scanner;
  while (!bytes.empty()) {
    auto scan = scanner.scan(bytes);
    bytes.remove_prefix(scan.used);
    if (scan.step == shure::FrameStep::frame)
      shure::handleFrame(dev, scanner.takeFrame(), 1, [](int, const std::string&, const std::string&) {});
    if (scan.used == 0) break;
  }
  std::string listed;
  appendDeviceViewJson(listed, dev.snapshot());
  return 0;
}
