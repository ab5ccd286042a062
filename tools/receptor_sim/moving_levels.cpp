/*
 * Moves the levels of emulated channels by a bounded random walk. MovingLevels starts each channel
 * in the middle of its ranges, takes one step in the constructor and then one per timer interval
 * from a coroutine on the executor. Each step passes both new levels to the channel's set
 * function.
 */
#include "receptor_sim/moving_levels.h"

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/nothrow.h"

namespace lintera::sim {
namespace asio = boost::asio;

namespace {

// Per step: RF drifts slowly as a performer walks; audio jumps as speech and music do.
constexpr double rfStepDb = 1.5;
constexpr double audioStepDb = 6;

double middle(const LevelRange& range) { return (range.low + range.high) / 2; }

}  // namespace

WanderingRanges wanderingRanges(std::optional<ShureFamily> family) {
  if (!family) return {{-85, -45}, {-45, -10}};
  switch (*family) {
    case ShureFamily::slxd:
    case ShureFamily::slxdPlus:
    case ShureFamily::slxdPlusNoLink:
      return {{-85, -50}, {-42, -8}};
    case ShureFamily::ulxd:
    case ShureFamily::ulxdOld:
    case ShureFamily::qlxd:
      // Audio is sent as dBFS + 50: the meter ends 50 dB below full scale.
      return {{-88, -48}, {-40, -6}};
    case ShureFamily::axient:
      return {{-90, -45}, {-45, -6}};
    case ShureFamily::mxa:  // no wireless channels: the range is never used
      break;
  }
  return {{-85, -50}, {-40, -10}};
}

// push, from -1 to 1, scales the largest step. A value past an edge is mirrored back: in -85 to
// -50, a value of -51 with step 1.5 and push 1 reaches -49.5 and becomes -50.5.
double wander(double value, const LevelRange& range, double maxStep, double push) {
  double next = value + maxStep * push;
  if (next > range.high) next = 2 * range.high - next;
  if (next < range.low) next = 2 * range.low - next;
  // Mirroring can overshoot the other edge when the range is narrower than the step, so the result
  // is clamped as well.
  return std::min(range.high, std::max(range.low, next));
}

MovingLevels::MovingLevels(const asio::any_io_executor& executor, std::vector<WanderingChannel> channels,
                           std::chrono::milliseconds every)
    : every_(every), timer_(executor), random_(std::random_device{}()) {
  for (auto& channel : channels) {
    // Both middles are read before the channel is moved away below.
    double rf = middle(channel.ranges.rfDbm);
    double audio = middle(channel.ranges.audioDbfs);
    moving_.push_back({std::move(channel), rf, audio});
  }
  // Gives the channels levels at once instead of after the first interval.
  step();
  asio::co_spawn(executor, run(), asio::detached);
}

MovingLevels::~MovingLevels() { timer_.cancel(); }

void MovingLevels::step() {
  std::uniform_real_distribution<double> push(-1, 1);
  for (auto& m : moving_) {
    m.rfDbm = wander(m.rfDbm, m.channel.ranges.rfDbm, rfStepDb, push(random_));
    m.audioDbfs = wander(m.audioDbfs, m.channel.ranges.audioDbfs, audioStepDb, push(random_));
    m.channel.set(m.rfDbm, m.audioDbfs);
  }
}

asio::awaitable<void> MovingLevels::run() {
  for (;;) {
    timer_.expires_after(every_);
    auto [error] = co_await timer_.async_wait(nothrow);
    // A cancelled wait arrives here as an error and ends the loop without touching any member
    // again.
    if (error) co_return;
    step();
  }
}

}  // namespace lintera::sim
