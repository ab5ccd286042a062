#pragma once

#include <boost/asio/ip/udp.hpp>

namespace lintera {

// Keeps an ICMP "port unreachable" from turning the socket's next receive into an error.
void ignoreConnectionResets(boost::asio::ip::udp::socket& socket);

}  // namespace lintera
