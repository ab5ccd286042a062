#pragma once
// Waits for a set of tasks on the event loop, and bounds how many run at once.

#include <cstddef>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace lintera {

class WaitGroup {
 public:
  explicit WaitGroup(const boost::asio::any_io_executor& executor);
  void add() { ++pending_; }
  void done();
  // Completes once every added task is done.
  boost::asio::awaitable<void> wait();

 private:
  size_t pending_ = 0;
  boost::asio::steady_timer wake_;
};

class Semaphore {
 public:
  Semaphore(const boost::asio::any_io_executor& executor, size_t slots);
  boost::asio::awaitable<void> acquire();
  void release();

 private:
  size_t free_;
  boost::asio::steady_timer wake_;
};

}  // namespace lintera
