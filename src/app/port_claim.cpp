#include "app/port_claim.h"

#include <thread>

#include "http/server.h"

namespace lintera {
namespace asio = boost::asio;
using asio::ip::tcp;

bool somethingListens(const tcp::endpoint& endpoint, std::chrono::milliseconds wait) {
  asio::io_context io;
  tcp::socket socket(io);
  bool connected = false;
  socket.async_connect(endpoint, [&connected](const boost::system::error_code& error) { connected = !error; });
  io.run_for(wait);
  return connected;
}

PortClaim claimPort(asio::io_context& io, const tcp::endpoint& endpoint, PortClaimTiming timing,
                    const std::function<void()>& beforePause) {
  auto giveUp = std::chrono::steady_clock::now() + timing.retryFor;
  PortClaim claim{tcp::acceptor(io), {}, 0};
  for (;;) {
    ++claim.tries;
    claim.acceptor = openListener(io.get_executor(), endpoint, claim.error);
    // Windows words a port held by an exclusive socket either way.
    bool inUse = claim.error == asio::error::address_in_use || claim.error == asio::error::access_denied;
    if (!inUse) return claim;
    // Held by a copy that answers (or by another program): really taken.
    if (somethingListens(endpoint, timing.answerWait) || std::chrono::steady_clock::now() >= giveUp) return claim;
    if (beforePause) beforePause();
    std::this_thread::sleep_for(timing.pause);
  }
}

}  // namespace lintera
