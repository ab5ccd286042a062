/*
 * Holds one list of entries, matched by client and paths, and turns it into texts that the caller
 * must send. apply only edits the list; a new entry has nothing last sent, so the next due reports
 * it. due records what it returns as sent, so a result that is dropped is not produced again.
 */
#include "receptor_sim/ssc_subscriptions.h"

#include <algorithm>

#include "core/json_writer.h"

namespace lintera::sim {

void SscSubscriptions::apply(const SscClient& client, const SscSubscription& subscription, Clock::time_point now) {
  auto same = [&](const Entry& entry) {
    bool everyPath = subscription.cancel && subscription.paths.empty();
    return entry.client == client && (everyPath || entry.paths == subscription.paths);
  };
  if (subscription.cancel) {
    std::erase_if(entries_, same);
    return;
  }
  auto until = now + subscription.lifetime;
  auto renewed = std::find_if(entries_.begin(), entries_.end(), same);
  // A renewal keeps lastSent and lastSentAt, so it does not by itself cause another notification.
  if (renewed != entries_.end()) {
    renewed->until = until;
    renewed->min = subscription.min;
    renewed->max = subscription.max;
    return;
  }
  entries_.push_back({client, subscription.paths, until, subscription.min, subscription.max, std::nullopt, now});
}

std::vector<SscSubscriptions::Outgoing> SscSubscriptions::due(const SscValues& valuesNow, Clock::time_point now) {
  std::vector<Outgoing> out;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->until <= now) {
      out.push_back({entry->client, subscriptionEnd(entry->paths)});
      entry = entries_.erase(entry);
      continue;
    }
    auto values = valuesNow(entry->paths);
    auto since = now - entry->lastSentAt;
    // With min at 500 ms, a change seen after 200 ms stays pending because lastSent is untouched;
    // it goes out from 500 ms on, if the value still differs.
    bool changed = !entry->lastSent || (values != *entry->lastSent && since >= entry->min);
    bool ceiling = entry->max.count() > 0 && since >= entry->max;
    if ((changed || ceiling) && !values.empty()) {
      out.push_back({entry->client, toJson(values)});
      entry->lastSent = std::move(values);
      entry->lastSentAt = now;
    }
    ++entry;
  }
  return out;
}

std::vector<SscSubscriptions::Outgoing> SscSubscriptions::endAll() {
  std::vector<Outgoing> out;
  for (const auto& entry : entries_) out.push_back({entry.client, subscriptionEnd(entry.paths)});
  entries_.clear();
  return out;
}

}  // namespace lintera::sim
