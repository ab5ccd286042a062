#include <csignal>
#include <memory>

#include <boost/asio/signal_set.hpp>

#include "app/orderly_end.h"
#include "core/spawn.h"

namespace lintera {
namespace asio = boost::asio;

// SIGHUP: the terminal that held the program was closed. After the farewell main returns, and the
// log writes its last lines as it ends. The signals are watched by the loop itself, so nothing
// outlives it.
OrderlyEndWatch::OrderlyEndWatch(asio::io_context& io, Farewell farewell, std::function<void()>) {
  auto signals = std::make_shared<asio::signal_set>(io, SIGINT, SIGTERM, SIGHUP);
  signals->async_wait([&io, signals, farewell = std::move(farewell)](const boost::system::error_code& error, int) {
    if (error) return;
    spawnTask(io.get_executor(), farewell(), [&io] { io.stop(); });
  });
}

OrderlyEndWatch::~OrderlyEndWatch() = default;

}  // namespace lintera
