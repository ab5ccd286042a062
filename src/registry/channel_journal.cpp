/*
 * Keeps, per receiver and channel, the state that channelChanges works on, a level history and the
 * line prefix, plus one queue of events for all receivers. A round is one lookAt for each listed
 * receiver followed by lookDone, which forgets those not looked at. The queries read the same maps
 * and queue without changing them.
 */
#include "registry/channel_journal.h"

#include <algorithm>
#include <iterator>

#include "registry/own_changes.h"

namespace lintera {

std::vector<std::string> ChannelJournal::lookAt(const ReceiverFields& receiver, const std::map<int, Channel>& channels,
                                                const OwnChanges& own, int64_t nowMs) {
  std::vector<std::string> lines;
  WatchedReceiver& watched = receivers_[receiver.ID];
  watched.lookedAt = true;
  // A single offline look sets the count back to zero; the third online look in a row is the first
  // to be judged.
  watched.onlineLooks = receiver.Online ? watched.onlineLooks + 1 : 0;
  bool settled = watched.onlineLooks > settlingLooks;
  for (const auto& [ch, channel] : channels) {
    Watched& each = watched.channels[ch];
    if (!receiver.Online) {
      receiverSilent(each.seen);
      // An empty reading is still added, so the silence takes its place in the history.
      each.levels.add(std::nullopt, std::nullopt);
      continue;
    }
    // Levels are recorded even while the receiver is settling; only the judging waits.
    each.levels.add(channel.TxOn ? channel.RSSI : std::nullopt, channel.TxOn ? channel.Audio : std::nullopt);
    if (!settled) continue;
    auto texts = channelChanges(each.seen, channel, own.ours(receiver.ID, ch), nowMs, thresholds_);
    // Made only where something is to be told: a label for every channel every second would cost.
    if (!texts.empty() || !each.seen.conditions.empty()) each.line = channelEventLine(receiver, channel, "");
    for (auto& text : texts) {
      // Built before the event is stored, because text is moved from there.
      std::string line = each.line + text;
      lines.push_back(line);
      events_.push_back({nowMs, receiver.ID, ch, std::move(text), std::move(line)});
    }
  }
  while (!events_.empty() && (events_.size() > mostKept || events_.front().atMs < nowMs - keptMs)) events_.pop_front();
  return lines;
}

// Clears the mark of those that stay, ready for the next round. A second call without looks in
// between would therefore forget every receiver.
void ChannelJournal::lookDone() {
  for (auto it = receivers_.begin(); it != receivers_.end();) {
    bool gone = !it->second.lookedAt;
    it->second.lookedAt = false;
    it = gone ? receivers_.erase(it) : std::next(it);
  }
}

std::vector<ChannelEvent> ChannelJournal::eventsSince(int64_t sinceMs, int64_t nowMs) const {
  // The search finds events strictly after from, so the extra -1 keeps one exactly an hour old, as
  // lookAt does when it trims. It relies on events_ being in time order.
  int64_t from = std::max(sinceMs, nowMs - keptMs - 1);
  auto first = std::upper_bound(events_.begin(), events_.end(), from,
                                [](int64_t at, const ChannelEvent& event) { return at < event.atMs; });
  return {first, events_.end()};
}

std::vector<ChannelAlert> ChannelJournal::alerts() const {
  std::vector<ChannelAlert> alerts;
  for (const auto& [id, receiver] : receivers_)
    for (const auto& [ch, watched] : receiver.channels)
      for (const auto& condition : watched.seen.conditions)
        alerts.push_back({id, ch, condition, watched.line + condition.text});
  // The stable sort leaves equals in the maps' order, by receiver ID and then channel number, so
  // the list does not shuffle between calls.
  std::stable_sort(alerts.begin(), alerts.end(), [](const ChannelAlert& a, const ChannelAlert& b) {
    if (a.condition.severity != b.condition.severity) return a.condition.severity > b.condition.severity;
    return a.condition.sinceMs < b.condition.sinceMs;
  });
  return alerts;
}

void ChannelJournal::forEachHistory(
    const std::function<void(const std::string& id, int ch, const LevelHistory&)>& visit) const {
  for (const auto& [id, receiver] : receivers_)
    for (const auto& [ch, watched] : receiver.channels) visit(id, ch, watched.levels);
}

}  // namespace lintera
