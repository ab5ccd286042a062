#include "drivers/sennheiser/next_tick.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::ssc {
namespace {
using namespace std::chrono_literals;

TEST(SscNextTick, FollowsTheGridAndSkipsTicksMissedWhileHeldUp) {
  const TimePoint expiry = TimePoint(100s);
  struct Case {
    std::string what;
    Duration late;  // how long after the expiry the tick was served
    TimePoint next;
  };
  const std::vector<Case> cases = {
      {"served at once", 0ms, expiry + 1s},
      {"served late within the tick", 999ms, expiry + 1s},
      {"served just on the next one", 1s, expiry + 2s},
      {"held up for a minute", 60s + 300ms, expiry + 62s},
      {"held up to just before a tick", 60s + 999ms, expiry + 62s},
      {"held up for an hour", 3600s, expiry + 3601s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimePoint now = expiry + c.late;
    TimePoint next = nextTick(expiry, now, 1s);
    EXPECT_EQ(next, c.next);
    EXPECT_GT(next, now);
    // After a hold-up, a whole tick passes before the next round.
    if (c.late >= 1s) {
      EXPECT_GE(next - now, 1s);
    }
  }
}

}  // namespace
}  // namespace lintera::ssc
