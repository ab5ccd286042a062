#include <winsock2.h>

#include "http/listener_options.h"

namespace lintera {

// Without SO_EXCLUSIVEADDRUSE another program may bind the same port on Windows.
void claimPortExclusively(boost::asio::ip::tcp::acceptor& acceptor) {
  BOOL on = TRUE;
  setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace lintera
