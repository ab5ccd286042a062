#pragma once
// Meters that move as on a working stage (--moving-levels): every channel's RF and audio level
// wanders a little at each step, inside the range that its family shows in use, so that a
// dashboard watching the emulator looks alive.

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "receptor_sim/shure_dialect.h"

namespace lintera::sim {

struct LevelRange {
  double low = 0;
  double high = 0;
};

struct WanderingRanges {
  LevelRange rfDbm;
  LevelRange audioDbfs;
};

// The levels a receiver of the family shows with a transmitter in use on stage; none: an EW-DX.
WanderingRanges wanderingRanges(std::optional<ShureFamily> family);

// The next value of a level that moves by at most maxStep: push is in [-1, 1], the share of the
// step taken; the value is reflected back at the range's ends.
double wander(double value, const LevelRange& range, double maxStep, double push);

// Where one channel's new levels go: the receiver's meter values.
using SetLevels = std::function<void(double rfDbm, double audioDbfs)>;

struct WanderingChannel {
  WanderingRanges ranges;
  SetLevels set;
};

class MovingLevels {
 public:
  // Starts moving the channels' levels every step. Used only on the executor's thread; destroy
  // it after that executor's loop has stopped.
  MovingLevels(const boost::asio::any_io_executor& executor, std::vector<WanderingChannel> channels,
               std::chrono::milliseconds every = std::chrono::milliseconds(250));
  MovingLevels(const MovingLevels&) = delete;
  MovingLevels& operator=(const MovingLevels&) = delete;
  ~MovingLevels();

 private:
  struct Moving {
    WanderingChannel channel;
    double rfDbm;
    double audioDbfs;
  };

  void step();
  boost::asio::awaitable<void> run();

  std::vector<Moving> moving_;
  std::chrono::milliseconds every_;
  boost::asio::steady_timer timer_;
  std::mt19937 random_;
};

}  // namespace lintera::sim
