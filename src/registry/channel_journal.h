#pragma once
// Every channel's events and what is wrong with it now, with the levels of its last minutes: the
// record's lines come from here, and so do "/api/events", the status page's alerts and charts.
// Used on the event loop only.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "registry/channel_events.h"
#include "registry/device.h"
#include "registry/level_history.h"

namespace lintera {

class OwnChanges;

struct ChannelEvent {
  int64_t atMs = 0;  // wall clock
  std::string id;
  int ch = 0;
  std::string text;  // what happened
  std::string line;  // the record's line, which names the receiver and the channel
};

struct ChannelAlert {
  std::string id;
  int ch = 0;
  ChannelCondition condition;
  std::string line;  // the condition in the record's words
};

class ChannelJournal {
 public:
  // Events are kept for an hour, and at most this many.
  static constexpr int64_t keptMs = 60 * 60 * 1000;
  static constexpr size_t mostKept = 20000;
  // A receiver just heard (at start, or back after a silence) is still being read: a Shure
  // channel's transmitter fields come after its name, its meters a second later. Its channels are
  // judged from the look after these, so that a restart does not read as every transmitter
  // switched on.
  static constexpr int settlingLooks = 2;

  explicit ChannelJournal(AlertThresholds thresholds = {}) : thresholds_(thresholds) {}
  void setThresholds(const AlertThresholds& thresholds) { thresholds_ = thresholds; }

  // One look at a receiver: the record's lines of what happened to its channels since the last.
  // nowMs is the wall clock of the events.
  std::vector<std::string> lookAt(const ReceiverFields& receiver, const std::map<int, Channel>& channels,
                                  const OwnChanges& own, int64_t nowMs);
  // Every receiver has been looked at: those that were not are gone from the list and forgotten.
  void lookDone();

  // The events after sinceMs, of the last hour at most, oldest first.
  std::vector<ChannelEvent> eventsSince(int64_t sinceMs, int64_t nowMs) const;
  // What is wrong now, most severe first, then the oldest.
  std::vector<ChannelAlert> alerts() const;
  void forEachHistory(const std::function<void(const std::string& id, int ch, const LevelHistory&)>& visit) const;

 private:
  struct Watched {
    SeenChannel seen;
    LevelHistory levels;
    std::string line;  // the channel as the record names it, for its conditions
  };
  struct WatchedReceiver {
    std::map<int, Watched> channels;
    bool lookedAt = false;
    int onlineLooks = 0;  // looks in a row that found it online
  };

  AlertThresholds thresholds_;
  std::map<std::string, WatchedReceiver> receivers_;
  std::deque<ChannelEvent> events_;
};

}  // namespace lintera
