/*
 * Keeps the guesses left as a fraction that grows with time up to the burst and drops by one for
 * each wrong code. Asking whether a guess is allowed takes nothing, so the caller must report a
 * wrong code through spend().
 */
#include "http/guess_throttle.h"

#include <algorithm>

#include "core/text.h"

namespace lintera {

GuessThrottle::GuessThrottle(GuessLimits limits) : limits_(limits), guesses_(limits.burst), counted_(Clock::now()) {}

void GuessThrottle::refill(Clock::time_point now) {
  // A time at or before the last count changes nothing, so guesses never shrink here.
  if (now <= counted_) return;
  std::chrono::duration<double> elapsed = now - counted_;
  std::chrono::duration<double> refill = limits_.refill;
  // With a burst of 10 and a refill of 1 s, 0.5 guesses become 3 after 2.5 s, and 10 after a
  // minute.
  guesses_ = std::min(limits_.burst, guesses_ + elapsed / refill);
  counted_ = now;
}

bool GuessThrottle::allows(Clock::time_point now) {
  refill(now);
  return guesses_ >= 1;
}

void GuessThrottle::spend(Clock::time_point now) {
  refill(now);
  guesses_ = std::max(0.0, guesses_ - 1);
}

bool fromControlApp(std::string_view origin, std::string_view controlAppUrl) {
  // An origin is scheme, host and port: the address up to the first "/" after "://".
  size_t scheme = controlAppUrl.find("://");
  // The search starts after "://", whose own slashes would otherwise end the origin; with no path,
  // npos keeps the whole address.
  size_t path = scheme == std::string_view::npos ? std::string_view::npos : controlAppUrl.find('/', scheme + 3);
  std::string_view own = controlAppUrl.substr(0, path);
  return !origin.empty() && equalIgnoringCase(origin, own);
}

}  // namespace lintera
