#pragma once
// A TCP connection that a probe opened and asked its first questions on, handed to the
// receiver's driver, which goes on with it as if it had opened it itself: a receiver has few
// connection slots, and one just closed may hold its slot for a moment.

#include <string>

#include <boost/asio/ip/tcp.hpp>

namespace lintera {

struct HandedConnection {
  boost::asio::ip::tcp::socket socket;
  std::string sent;      // the command strings written on it, in order
  std::string received;  // every byte read from it so far, in order
};

}  // namespace lintera
