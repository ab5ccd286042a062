#include "app/channel_watch.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/clock.h"
#include "core/log.h"
#include "core/timed.h"
#include "registry/channel_journal.h"
#include "registry/registry.h"

namespace lintera {
namespace {

// About 30 µs of the loop's time each (bench/channel_journal_cost.sh).
constexpr size_t channelsPerTurn = 64;

}  // namespace

boost::asio::awaitable<void> watchChannels(Registry& registry, ChannelJournal& journal, const Log& log,
                                           Duration period) {
  auto executor = co_await boost::asio::this_coro::executor;
  for (;;) {
    int64_t now = nowMs();
    registry.ownChanges().lookBegins();
    size_t channelsThisTurn = 0;
    for (const auto& device : registry.records()) {
      // Removed while the look went on: forgotten by lookDone.
      if (registry.getDevice(device->ID) != device) continue;
      for (const auto& line : journal.lookAt(*device, device->Chans, registry.ownChanges(), now)) log.write(line);
      // A few dozen channels per turn of the loop: a look at every channel of a large rig at once
      // would hold up whatever else is due at that moment, the control app's answers first.
      channelsThisTurn += device->Chans.size();
      if (channelsThisTurn >= channelsPerTurn) {
        channelsThisTurn = 0;
        co_await boost::asio::post(executor, boost::asio::use_awaitable);
      }
    }
    journal.lookDone();
    registry.ownChanges().looked();
    co_await sleepFor(period);
  }
}

}  // namespace lintera
