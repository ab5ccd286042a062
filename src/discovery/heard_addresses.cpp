/*
 * Keeps a bounded map from address to the time it was last heard. heard() drops expired entries
 * and, if a new address finds the map full, the oldest one. recent() checks the age again, since
 * entries can expire between announcements.
 */
#include "discovery/heard_addresses.h"

#include <algorithm>

namespace lintera {

HeardAddresses::HeardAddresses(Clock::duration memory, size_t capacity) : memory_(memory), capacity_(capacity) {}

void HeardAddresses::heard(uint32_t address, Clock::time_point at) {
  std::erase_if(lastHeard_, [&](const auto& entry) { return at - entry.second > memory_; });
  if (!lastHeard_.contains(address) && lastHeard_.size() >= capacity_ && capacity_ > 0) {
    auto oldest = std::min_element(lastHeard_.begin(), lastHeard_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    lastHeard_.erase(oldest);
  }
  // With capacity zero nothing is stored.
  if (capacity_ > 0) lastHeard_[address] = at;
}

std::vector<uint32_t> HeardAddresses::recent(Clock::time_point now) const {
  std::vector<uint32_t> addresses;
  for (const auto& [address, at] : lastHeard_)
    if (now - at <= memory_) addresses.push_back(address);
  return addresses;
}

}  // namespace lintera
