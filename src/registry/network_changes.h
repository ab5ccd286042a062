#pragma once
// This computer's networks change under the program: a cable goes in or out, an address
// is taken late (link-local), a lease changes it, the laptop wakes up.

#include <functional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/duration.h"
#include "registry/local_networks.h"

namespace lintera {

class Registry;

// Looks at the networks every so often, for the rest of the loop's life, and tells of each
// change (any network that came, went or changed its address or prefix).
boost::asio::awaitable<void> followNetworks(std::function<std::vector<Ipv4Network>()> networks, Duration every,
                                            std::function<void()> changed);

// Every listed receiver that is silent is tried again at once: its network may be back.
void wakeSilentReceivers(Registry& registry);

}  // namespace lintera
