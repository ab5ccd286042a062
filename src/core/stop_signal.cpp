#include "core/stop_signal.h"

#include <boost/asio/this_coro.hpp>

#include "core/nothrow.h"

namespace lintera {

namespace asio = boost::asio;

StopSignal::StopSignal(const asio::any_io_executor& executor) : timer_(executor) {
  timer_.expires_at(asio::steady_timer::time_point::max());
}

void StopSignal::close() {
  if (closed_) return;
  closed_ = true;
  timer_.cancel();
}

asio::awaitable<void> StopSignal::wait() {
  // Read once, outside the loop: g++ 12 miscompiles this co_await inside a loop condition.
  auto state = co_await asio::this_coro::cancellation_state;
  while (!closed_) {
    co_await timer_.async_wait(nothrow);
    // A waiter that lost a race against another event is cancelled: it stops waiting.
    if (state.cancelled() != asio::cancellation_type::none) co_return;
  }
}

}  // namespace lintera
