#pragma once
// The emulated UDP receivers' own port: opened as a receiver opens it, read until it is closed
// or opened again.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

namespace lintera::sim {

// Binds SOCKET to WHERE (port 0: any free one) and returns where it listens. Sends never wait:
// a datagram that cannot go now is dropped, as UDP may.
boost::asio::ip::udp::endpoint openDatagramSocket(boost::asio::ip::udp::socket& socket,
                                                  const boost::asio::ip::udp::endpoint& where);

// The next datagram into BUFFER, from SENDER; none once the socket is closed or its generation
// is no longer the one the reading loop was started for (CURRENT moved on: the port was opened
// again and a new loop reads it).
boost::asio::awaitable<std::optional<std::string_view>> nextDatagram(boost::asio::ip::udp::socket& socket,
                                                                     std::span<char> buffer,
                                                                     boost::asio::ip::udp::endpoint& sender,
                                                                     uint64_t generation, const uint64_t& current);

}  // namespace lintera::sim
