#include "registry/network_changes.h"

#include "core/timed.h"
#include "registry/driver.h"
#include "registry/registry.h"

namespace lintera {
namespace {

bool same(const std::vector<Ipv4Network>& a, const std::vector<Ipv4Network>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.address == y.address && x.prefix == y.prefix;
         });
}

}  // namespace

boost::asio::awaitable<void> followNetworks(std::function<std::vector<Ipv4Network>()> networks, Duration every,
                                            std::function<void()> changed) {
  auto seen = networks();
  for (;;) {
    co_await sleepFor(every);
    auto now = networks();
    if (same(seen, now)) continue;
    seen = std::move(now);
    changed();
  }
}

void wakeSilentReceivers(Registry& registry) {
  for (const auto& view : registry.listDevices()) {
    if (view.Online) continue;
    auto device = registry.getDevice(view.ID);
    if (device && device->drv) device->drv->wake();
  }
}

}  // namespace lintera
