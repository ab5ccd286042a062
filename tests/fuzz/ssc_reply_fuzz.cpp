// A datagram from an SSC device: read as the answer to the scan's probe, decoded, applied to the
// live record of an EW-DX and of a Digital 6000, refusals worded.

#include <cstdint>
#include <string_view>

#include "core/json_writer.h"
#include "drivers/sennheiser/refusal.h"
#include "drivers/sennheiser/replies.h"
#include "protocol/probes.h"
#include "registry/device.h"
#include "registry/device_json.h"

namespace {

struct WordingSink : lintera::ssc::ReplySink {
  void resolve(int, const std::string&, const nlohmann::json& value, std::optional<int64_t>) override {
    lintera::toJson(value);
  }
  void tuningRange(int, const lintera::ssc::TuningRange&) override {}
  void resolveErr(const nlohmann::json& value, std::optional<int64_t> xid) override {
    auto leaves = lintera::ssc::errorLeaves(value);
    for (const auto& leaf : leaves) lintera::ssc::refusedMeter(leaf);
    lintera::ssc::refusalFor(leaves, {1, "frequency", 1, 0}, xid, 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  std::string_view datagram(reinterpret_cast<const char*>(data), size);
  ssc::IdentityReading identity;
  identity.read(datagram);
  identity.questions();
  identity.read(datagram);
  for (const char* product : {"", "EM6000"}) {
    Device dev;
    dev.Model = product;
    WordingSink sink;
    if (auto reply = ssc::decodeReply(datagram)) ssc::handleReply(dev, *reply, 1, sink);
    std::string listed;
    appendDeviceViewJson(listed, dev.snapshot());
  }
  return 0;
}
