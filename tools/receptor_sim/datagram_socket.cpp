/*
 * Opens the UDP port of an emulated receiver and feeds its reading loop one datagram at a time,
 * until the port closes or a newer loop takes over.
 */
#include "receptor_sim/datagram_socket.h"

#include <boost/asio/buffer.hpp>

#include "core/nothrow.h"
#include "core/udp_options.h"

namespace lintera::sim {
namespace asio = boost::asio;
using asio::ip::udp;

udp::endpoint openDatagramSocket(udp::socket& socket, const udp::endpoint& where) {
  socket.open(where.protocol());
  socket.bind(where);
  socket.non_blocking(true);
  ignoreConnectionResets(socket);
  return socket.local_endpoint();
}

asio::awaitable<std::optional<std::string_view>> nextDatagram(udp::socket& socket, std::span<char> buffer,
                                                              udp::endpoint& sender, uint64_t generation,
                                                              const uint64_t& current) {
  for (;;) {
    auto [error, count] = co_await socket.async_receive_from(asio::buffer(buffer.data(), buffer.size()), sender,
                                                             nothrow);
    // Tested before the error: closing the socket also ends the wait with an error, and the loop
    // would otherwise go round again on a closed socket. A reopened socket counts as open, so only
    // the generation tells an old loop to stop.
    if (generation != current || !socket.is_open()) co_return std::nullopt;
    // An error on an open socket comes from a sender that went away, as a rule.
    if (!error) co_return std::string_view(buffer.data(), count);
  }
}

}  // namespace lintera::sim
