#include <csignal>
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/signal_set.hpp>

#include "app/orderly_end.h"

namespace lintera {
namespace asio = boost::asio;

// SIGHUP: the terminal that held the program was closed.
void onOrderlyEnd(asio::io_context& io, Farewell farewell) {
  auto signals = std::make_shared<asio::signal_set>(io, SIGINT, SIGTERM, SIGHUP);
  signals->async_wait([&io, signals, farewell = std::move(farewell)](const boost::system::error_code& error, int) {
    if (error) return;
    asio::co_spawn(io, farewell(), [&io](std::exception_ptr) { io.stop(); });
  });
}

}  // namespace lintera
