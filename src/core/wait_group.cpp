/*
 * Both classes use a timer that never expires as a condition variable: coroutines wait on it, and
 * cancelling it wakes them. Each woken waiter checks its counter again, so being woken grants
 * nothing by itself.
 */
#include "core/wait_group.h"

#include "core/nothrow.h"

namespace lintera {
namespace asio = boost::asio;

WaitGroup::WaitGroup(const asio::any_io_executor& executor) : wake_(executor) {
  wake_.expires_at(asio::steady_timer::time_point::max());
}

void WaitGroup::done() {
  if (pending_ > 0 && --pending_ == 0) wake_.cancel();
}

asio::awaitable<void> WaitGroup::wait() {
  while (pending_ > 0) co_await wake_.async_wait(nothrow);
}

Semaphore::Semaphore(const asio::any_io_executor& executor, size_t slots) : free_(slots), wake_(executor) {
  wake_.expires_at(asio::steady_timer::time_point::max());
}

asio::awaitable<void> Semaphore::acquire() {
  while (free_ == 0) co_await wake_.async_wait(nothrow);
  --free_;
}

void Semaphore::release() {
  ++free_;
  // Wakes one waiter at most, as one slot came free.
  wake_.cancel_one();
}

}  // namespace lintera
