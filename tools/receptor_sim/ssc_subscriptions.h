#pragma once
// The subscriptions of one EW-DX receiver, of every client, without I/O: the first
// notification at once, then one only when a value changed (no closer than `min`, at least
// every `max` when that is set), and at the end of the lifetime the error 310 "subscription
// terminates". A subscription of the same paths from the same client renews it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "receptor_sim/ssc_receiver.h"

namespace lintera::sim {

// A client of the receiver: its IPv4 address and UDP port.
struct SscClient {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const SscClient&) const = default;
};

// The receiver's values now at the paths of a subscription (valuesAt, as a rule).
using SscValues = std::function<nlohmann::json(const nlohmann::json& paths)>;

class SscSubscriptions {
 public:
  using Clock = std::chrono::steady_clock;
  struct Outgoing {
    SscClient to;
    std::string text;
  };

  // Starts, renews or (cancel) ends the client's subscription of those paths; a cancel without
  // paths ends every subscription of the client.
  void apply(const SscClient& client, const SscSubscription& subscription, Clock::time_point now);
  // What is due at `now` for the receiver's values: notifications, and the end of every
  // subscription whose lifetime is over (which then leaves).
  std::vector<Outgoing> due(const SscValues& valuesNow, Clock::time_point now);
  // Ends every subscription now, as the end of a lifetime does.
  std::vector<Outgoing> endAll();
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    SscClient client;
    nlohmann::json paths;
    Clock::time_point until;
    std::chrono::milliseconds min;
    std::chrono::milliseconds max;
    std::optional<nlohmann::json> lastSent;
    Clock::time_point lastSentAt;
  };
  std::vector<Entry> entries_;
};

}  // namespace lintera::sim
