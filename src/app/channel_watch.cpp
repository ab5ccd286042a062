#include "app/channel_watch.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/timed.h"
#include "registry/channel_journal.h"
#include "registry/registry.h"

namespace lintera {

boost::asio::awaitable<void> watchChannels(Registry& registry, ChannelJournal& journal, const Log& log,
                                           Duration period) {
  for (;;) {
    int64_t now = nowMs();
    registry.forEachDevice([&](const Device& device) {
      for (const auto& line : journal.lookAt(device, device.Chans, registry.ownChanges(), now)) log.write(line);
    });
    journal.lookDone();
    registry.ownChanges().looked();
    co_await sleepFor(period);
  }
}

}  // namespace lintera
