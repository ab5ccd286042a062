/*
 * Holds the child-process helpers that need no platform code: the environment changes and a free
 * port.
 */
#include "child_process.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace lintera::testing {

Environment environmentFor(const std::filesystem::path& home) {
  return {{"XDG_CONFIG_HOME", home.string()}, {"HOME", home.string()}, {"APPDATA", home.string()}, {"NO_COLOR", "1"}};
}

int freePort() {
  boost::asio::io_context io;
  // The system picks the port; closing the acceptor on return frees it.
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

}  // namespace lintera::testing
