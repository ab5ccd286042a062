#pragma once
// The addresses that announced themselves lately, each with when it was last heard.
// No I/O: the caller gives the time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace lintera {

class HeardAddresses {
 public:
  using Clock = std::chrono::steady_clock;

  // Addresses are kept for `memory` after they were last heard; at most `capacity`
  // of them, the one heard longest ago giving way, so that a flood of senders
  // cannot grow the list without end.
  HeardAddresses(Clock::duration memory, size_t capacity);

  void heard(uint32_t address, Clock::time_point at);
  // Heard within the memory before now, in ascending order.
  std::vector<uint32_t> recent(Clock::time_point now) const;

 private:
  Clock::duration memory_;
  size_t capacity_;
  std::map<uint32_t, Clock::time_point> lastHeard_;
};

}  // namespace lintera
