/*
 * Asks the system for an unused loopback TCP port by binding to port 0. The listener closes on
 * return, so the port is not reserved for the caller.
 */
#include "child_process.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace lintera::testing {

int freePort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

}  // namespace lintera::testing
