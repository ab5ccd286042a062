#pragma once
// Which SSC datagrams are about meters: the questions, subscriptions and reports that come every
// second and are summed up in a receiver's conversation rather than kept one by one.

#include <cstdint>
#include <string_view>

namespace lintera::ssc {

// The error that ends a subscription at the end of its lifetime: renewed, no refusal of meters.
inline constexpr int64_t subscriptionEnds = 310;

// A message whose first member is the meters ("m", or "mm" on Digital 6000), or a subscription
// and its echo.
bool aboutMeters(std::string_view message);

}  // namespace lintera::ssc
