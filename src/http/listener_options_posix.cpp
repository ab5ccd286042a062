#include "http/listener_options.h"

namespace lintera {

// On POSIX systems a listening port stays exclusive with SO_REUSEADDR; the option only
// lets a restarted program take its port back while old connections linger.
void claimPortExclusively(boost::asio::ip::tcp::acceptor& acceptor) {
  boost::system::error_code ignored;
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ignored);
}

}  // namespace lintera
