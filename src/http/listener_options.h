#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace lintera {

// Makes the port the program's alone, so that a second copy fails to open it.
void claimPortExclusively(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace lintera
