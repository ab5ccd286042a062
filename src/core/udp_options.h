#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/asio/ip/udp.hpp>

namespace lintera {

// Keeps an ICMP "port unreachable" from turning the socket's next receive into an error.
void ignoreConnectionResets(boost::asio::ip::udp::socket& socket);

// Opens the socket on that port of every local address; 0 lets the system pick one.
inline boost::system::error_code openOnPort(boost::asio::ip::udp::socket& socket, uint16_t port) {
  using boost::asio::ip::udp;
  boost::system::error_code error;
  socket.open(udp::v4(), error);
  if (!error) socket.bind({udp::v4(), port}, error);
  if (!error) ignoreConnectionResets(socket);
  return error;
}

// Opens the socket on a port the system picks, for probes that wait for answers from many senders.
inline boost::system::error_code openOnAnyPort(boost::asio::ip::udp::socket& socket) { return openOnPort(socket, 0); }

// Opens the socket on the port when it is free, else on one the system picks: for receivers that may
// answer to that port of the computer rather than to the one they were asked from.
inline boost::system::error_code openPreferring(boost::asio::ip::udp::socket& socket, uint16_t port) {
  if (!openOnPort(socket, port)) return {};
  boost::system::error_code ignored;
  socket.close(ignored);
  return openOnAnyPort(socket);
}

// Receive buffers hold any UDP datagram: on Windows a datagram longer than the buffer
// completes the receive twice in Asio 1.81 (once as an error, once from the completion
// port), and the second completion touches a finished operation. Readers that keep
// fewer bytes cut the count instead.
inline constexpr std::size_t maxDatagramSize = 65536;

}  // namespace lintera
