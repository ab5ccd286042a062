// A datagram from an SSC receiver: decoded, applied to a live record, refusals worded.

#include <cstdint>
#include <string_view>

#include "core/json_writer.h"
#include "drivers/sennheiser/refusal.h"
#include "drivers/sennheiser/replies.h"
#include "registry/device.h"
#include "registry/device_json.h"

namespace {

struct WordingSink : lintera::ssc::ReplySink {
  void resolve(int, const std::string&, const nlohmann::json& value, std::optional<int64_t>) override {
    lintera::toJson(value);
  }
  void resolveErr(const nlohmann::json& value, std::optional<int64_t> xid) override {
    auto leaves = lintera::ssc::errorLeaves(value);
    for (const auto& leaf : leaves) lintera::ssc::refusedMeter(leaf);
    lintera::ssc::refusalFor(leaves, {1, "frequency", 1, 0}, xid, 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  Device dev;
  WordingSink sink;
  if (auto reply = ssc::decodeReply(std::string_view(reinterpret_cast<const char*>(data), size)))
    ssc::handleReply(dev, *reply, 1, sink);
  std::string listed;
  appendDeviceViewJson(listed, dev.snapshot());
  return 0;
}
