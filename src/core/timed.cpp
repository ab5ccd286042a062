/*
 * Coroutine steps that race a network operation or a pause against a timer or a stop signal; the
 * side that finishes first cancels the other. connectWithin runs lookup and connection together
 * against sleepFor, so one time-out covers both. sleepOrStop races the same sleep against a stop
 * signal, while untilPassed follows a deadline that others may move.
 */
#include "core/timed.h"

#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/host_lookup.h"
#include "core/nothrow.h"
#include "core/stop_signal.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;

namespace {

// A connection to a free port of this computer can be given that same port as its own and then
// meet itself (TCP simultaneous open): whatever it sends comes back as if something answered.
// Nothing listens there, so it is taken as refused.
bool meetsItself(const tcp::socket& socket) {
  boost::system::error_code localError, remoteError;
  auto local = socket.local_endpoint(localError);
  auto remote = socket.remote_endpoint(remoteError);
  return !localError && !remoteError && local == remote;
}

asio::awaitable<boost::system::error_code> resolveAndConnect(tcp::socket& socket, std::string host, int port,
                                                             Duration timeout) {
  // Checked before the cast to unsigned short below, which would turn 65537 into port 1.
  if (port < 1 || port > 65535) co_return asio::error::invalid_argument;
  auto found = co_await lookUpHost(std::move(host), timeout);
  if (found.error) co_return found.error;
  std::vector<tcp::endpoint> endpoints;
  for (const auto& address : found.addresses) endpoints.emplace_back(address, static_cast<unsigned short>(port));
  // Tries the endpoints in order until one accepts; the vector stays in this coroutine's frame
  // meanwhile.
  auto [connectError, endpoint] = co_await asio::async_connect(socket, endpoints, nothrow);
  if (!connectError && meetsItself(socket)) {
    socket.close(connectError);
    co_return asio::error::connection_refused;
  }
  co_return connectError;
}

}  // namespace

asio::awaitable<void> sleepFor(Duration pause) {
  asio::steady_timer timer(co_await asio::this_coro::executor, pause);
  co_await timer.async_wait(nothrow);
}

asio::awaitable<boost::system::error_code> connectWithin(tcp::socket& socket, const std::string& host, int port,
                                                         Duration timeout) {
  // An error code returned by the left side is an ordinary result, so a refused connection also
  // ends the race at once.
  auto outcome = co_await (resolveAndConnect(socket, host, port, timeout) || sleepFor(timeout));
  // Index 1 means the sleep ended first. The cancelled attempt may leave the socket open, hence
  // the close.
  if (outcome.index() == 1) {
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return asio::error::timed_out;
  }
  co_return std::get<0>(outcome);
}

asio::awaitable<void> untilPassed(const std::chrono::steady_clock::time_point& deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The deadline is read again through the reference on each turn: set for second 10 and pushed to
  // 15 meanwhile, the timer fires at 10 and is set once more for 15. The referenced time point
  // must outlive this coroutine.
  while (deadline > std::chrono::steady_clock::now()) {
    timer.expires_at(deadline);
    auto [error] = co_await timer.async_wait(nothrow);
    if (error) co_return;
  }
}

asio::awaitable<bool> sleepOrStop(StopSignal& stop, Duration pause) {
  if (stop.closed()) co_return true;
  auto outcome = co_await (sleepFor(pause) || stop.wait());
  co_return outcome.index() == 1;
}

}  // namespace lintera
