#pragma once
// Where a receiver typed by host name is: the UDP drivers' first step.

#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/duration.h"

namespace lintera {

struct Device;

// A host name that does not resolve now may resolve later (DNS or DHCP coming up after the
// program): it is looked up again after each pause, with "endereço inválido" meanwhile, until it
// resolves or the receiver is removed (none).
boost::asio::awaitable<std::optional<boost::asio::ip::udp::endpoint>> lookUpReceiver(Device& dev, Duration timeout,
                                                                                     Duration pause);

}  // namespace lintera
