#pragma once

#include <cstddef>

#include <boost/asio/ip/udp.hpp>

namespace lintera {

// Keeps an ICMP "port unreachable" from turning the socket's next receive into an error.
void ignoreConnectionResets(boost::asio::ip::udp::socket& socket);

// Opens the socket on a port the system picks, for probes that wait for answers from many senders.
inline boost::system::error_code openOnAnyPort(boost::asio::ip::udp::socket& socket) {
  using boost::asio::ip::udp;
  boost::system::error_code error;
  socket.open(udp::v4(), error);
  if (!error) socket.bind({udp::v4(), 0}, error);
  if (!error) ignoreConnectionResets(socket);
  return error;
}

// Receive buffers hold any UDP datagram: on Windows a datagram longer than the buffer
// completes the receive twice in Asio 1.81 (once as an error, once from the completion
// port), and the second completion touches a finished operation. Readers that keep
// fewer bytes cut the count instead.
inline constexpr std::size_t maxDatagramSize = 65536;

}  // namespace lintera
