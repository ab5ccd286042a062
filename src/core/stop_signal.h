#pragma once
// A signal that is closed once and seen by every waiter, now and later.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace lintera {

class StopSignal {
 public:
  explicit StopSignal(const boost::asio::any_io_executor& executor);
  void close();
  bool closed() const { return closed_; }
  // Completes once the signal is closed (at once when it already is).
  boost::asio::awaitable<void> wait();

 private:
  bool closed_ = false;
  boost::asio::steady_timer timer_;
};

}  // namespace lintera
