#pragma once
// Which SSC datagrams are about meters: the questions, subscriptions and reports that come every
// second and are summed up in a receiver's conversation rather than kept one by one.

#include <string_view>

namespace lintera::ssc {

// A message whose first member is the meters ("m", or "mm" on Digital 6000), or a subscription
// and its echo.
bool aboutMeters(std::string_view message);

}  // namespace lintera::ssc
