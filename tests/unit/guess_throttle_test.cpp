/*
 * Checks how many guesses a GuessThrottle lets through over a series of moments, and which origins
 * count as the control app. Moments are passed in as arguments, so an hour's pause costs no real
 * time. For each guess allows is asked first, and spend is called only when the guess was let
 * through.
 */
#include <gtest/gtest.h>

#include "http/guess_throttle.h"

namespace lintera {
namespace {

using namespace std::chrono_literals;
using Clock = GuessThrottle::Clock;

// Wrong guesses one after the other at the given moments: how many were compared.
int comparedOf(GuessThrottle& throttle, Clock::time_point start, const std::vector<Clock::duration>& moments) {
  int compared = 0;
  for (auto moment : moments) {
    // A guess held back spends nothing, so a flood cannot push the next free moment further away.
    if (!throttle.allows(start + moment)) continue;
    ++compared;
    throttle.spend(start + moment);
  }
  return compared;
}

TEST(GuessThrottle, BurstThenOnePerRefill) {
  struct Case {
    std::string description;
    std::vector<Clock::duration> moments;
    int compared;
  };
  // A step of zero puts the whole series at one moment.
  auto every = [](Clock::duration step, int count, Clock::duration from = 0s) {
    std::vector<Clock::duration> moments;
    for (int i = 0; i < count; ++i) moments.push_back(from + step * i);
    return moments;
  };
  // The default allowance is ten, and one comes back each second. 10,000 guesses 1 ms apart end at
  // 9.999 s, so nine come back: 10 + 9. Forty guesses 500 ms apart end at 19.5 s: 10 + 19. After
  // the hour's pause only ten are ready again, so twenty of the thirty are compared.
  const std::vector<Case> cases = {
      {"a burst of ten, then nothing at once", every(0s, 1000), 10},
      {"a flood over ten seconds: ten and one a second", every(1ms, 10000), 10 + 9},
      {"one a second is never held back", every(1s, 30), 30},
      {"two a second for twenty seconds: ten and one a second", every(500ms, 40), 10 + 19},
      {"a long pause refills ten, not more",
       [] {
         std::vector<Clock::duration> moments(30, 0s);
         for (int i = 10; i < 30; ++i) moments[i] = 1h;
         return moments;
       }(),
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    GuessThrottle throttle;
    auto start = Clock::now();
    EXPECT_EQ(comparedOf(throttle, start, c.moments), c.compared);
  }
}

TEST(GuessThrottle, ShorterLimitsForTests) {
  GuessThrottle throttle({.burst = 2, .refill = 10ms});
  auto start = Clock::now();
  EXPECT_EQ(comparedOf(throttle, start, std::vector<Clock::duration>(5, 0s)), 2);
  // Half the refill time gives nothing back; the full 10 ms gives one.
  EXPECT_FALSE(throttle.allows(start + 5ms));
  EXPECT_TRUE(throttle.allows(start + 10ms));
}

TEST(GuessThrottle, ControlAppOrigin) {
  struct Case {
    std::string origin;
    std::string url;
    bool own;
  };
  // Scheme, host and port must all match, with letter case ignored and the path of the address
  // left out. The host is compared whole, so one that merely begins with the right name fails.
  // Browsers send "null" for pages without an origin of their own, and it matches nothing.
  const std::vector<Case> cases = {
      {"https://solvane.app", "https://solvane.app", true},
      {"https://SOLVANE.app", "https://solvane.app", true},
      {"https://solvane.app", "https://solvane.app/controle/", true},
      {"https://solvane.app:8443", "https://solvane.app:8443/", true},
      {"https://solvane.app:8443", "https://solvane.app", false},
      {"http://solvane.app", "https://solvane.app", false},
      {"https://solvane.app.example", "https://solvane.app", false},
      {"https://evil.example", "https://solvane.app", false},
      {"null", "https://solvane.app", false},
      {"", "https://solvane.app", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin + " against " + c.url);
    EXPECT_EQ(fromControlApp(c.origin, c.url), c.own);
  }
}

}  // namespace
}  // namespace lintera
