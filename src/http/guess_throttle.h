#pragma once
// Holds back guessing of the pairing code: wrong codes from pages other than the control
// app's own are compared at most `burst` at once and then one per `refill`, whichever
// page, origin or connection they come from. The control app's own origin is not counted:
// no page elsewhere can send it, so a flood from elsewhere never slows the control app.

#include <chrono>
#include <string_view>

#include "core/duration.h"

namespace lintera {

struct GuessLimits {
  double burst = 10;
  Duration refill = std::chrono::seconds(1);
};

class GuessThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit GuessThrottle(GuessLimits limits = {});

  // Whether a code from elsewhere may be compared now.
  bool allows(Clock::time_point now);
  // A code from elsewhere was wrong: one guess less.
  void spend(Clock::time_point now);

 private:
  void refill(Clock::time_point now);

  GuessLimits limits_;
  double guesses_;
  Clock::time_point counted_;
};

// Whether the Origin header names the control app's own origin (scheme, host and port of its address).
bool fromControlApp(std::string_view origin, std::string_view controlAppUrl);

}  // namespace lintera
