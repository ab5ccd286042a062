#pragma once
// Opening the program's port at start. A copy that was just closed may still hold it for a moment
// (its farewell, its last connections): the port is taken only when something answers on it.

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace lintera {

struct PortClaimTiming {
  std::chrono::milliseconds retryFor = std::chrono::seconds(10);
  std::chrono::milliseconds pause = std::chrono::milliseconds(200);
  std::chrono::milliseconds answerWait = std::chrono::seconds(1);
};

struct PortClaim {
  boost::asio::ip::tcp::acceptor acceptor;
  boost::system::error_code error;  // the last bind's, when the port could not be had
  int tries = 0;
};

// Whether anything accepts a connection on the address now.
bool somethingListens(const boost::asio::ip::tcp::endpoint& endpoint, std::chrono::milliseconds wait);

// Opens the listener; while the port is in use but nothing listens on it, tries again after a
// pause (beforePause runs first) until the time is up. Blocks: for the start, before the loop runs.
PortClaim claimPort(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                    PortClaimTiming timing = {}, const std::function<void()>& beforePause = {});

}  // namespace lintera
