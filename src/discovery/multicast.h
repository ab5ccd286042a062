#pragma once
// UDP sockets for multicast on every IPv4 interface: each membership and each send
// names its interface, so that nothing depends on a route for 224.0.0.0/4.

#include <cstdint>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

namespace lintera {

// A socket on any address at the port, shared with other programs that listen there
// too (SO_REUSEADDR, which on Windows is also what lets two multicast receivers
// share a port), joined to the group on every interface given.
boost::asio::ip::udp::socket openMulticastReceiver(const boost::asio::any_io_executor& executor, uint16_t port,
                                                   uint32_t group, const std::vector<uint32_t>& interfaces,
                                                   boost::system::error_code& error);

// Joins the group on each interface; one already joined, or one that refuses, is left as it is.
void joinOnInterfaces(boost::asio::ip::udp::socket& socket, uint32_t group, const std::vector<uint32_t>& interfaces);

// Sends the datagram to the group and port once through each interface.
boost::asio::awaitable<void> sendOnInterfaces(boost::asio::ip::udp::socket& socket, std::string_view datagram,
                                              uint32_t group, uint16_t port, const std::vector<uint32_t>& interfaces);

}  // namespace lintera
