#pragma once
// Set commands waiting for the receiver's own report: registered before the command
// is sent, answered by the reply handling, dropped by their owner on a time-out.

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/error.h"
#include "core/nothrow.h"
#include "core/timed.h"

namespace lintera {

// Extra: what a driver keeps about each pending command besides its channel and key.
template <typename Value, typename Extra = std::monostate>
class WaiterList {
 public:
  struct Waiter {
    int ch;
    std::string key;
    std::optional<Value> done;  // receives exactly one value
    boost::asio::steady_timer wake;
    Extra extra;
  };
  using WaiterPtr = std::shared_ptr<Waiter>;
  struct Answer {
    Error failed;                // the send failed
    std::optional<Value> value;  // none: no value within the limit, or no waiter
    WaiterPtr waiter;            // none when the send registered none
  };

  explicit WaiterList(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  WaiterPtr wait(int ch, std::string key, Extra extra = {}) {
    auto waiter = std::make_shared<Waiter>(
        Waiter{ch, std::move(key), std::nullopt, boost::asio::steady_timer(executor_), std::move(extra)});
    pending_.push_back(waiter);
    return waiter;
  }

  // Removes this very waiter; one that already left the list is ignored.
  void drop(const WaiterPtr& waiter) { pending_.remove(waiter); }

  // Visits every pending waiter, oldest first.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (const auto& waiter : pending_) visit(*waiter);
  }

  // Every waiter the test picks receives the value that valueFor gives it and leaves the list.
  template <typename Picks, typename ValueFor>
  void resolveWhere(Picks picks, ValueFor valueFor) {
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (picks(**it)) {
        deliver(*it, valueFor(**it));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The oldest waiter receives the value; false when none is waiting.
  bool resolveOldest(Value value) {
    if (pending_.empty()) return false;
    deliver(pending_.front(), std::move(value));
    pending_.pop_front();
    return true;
  }

  // A command and its answer: send (an awaitable<Error> factory) registers its waiter in the
  // WaiterPtr& it is given before anything leaves; the waiter is dropped when the send fails,
  // else its value is awaited up to the limit.
  template <typename Send>
  boost::asio::awaitable<Answer> sendAndAwait(Send send, Duration limit) {
    WaiterPtr waiter;
    Error failed = co_await send(waiter);
    if (failed || !waiter) {
      if (waiter) drop(waiter);
      co_return Answer{failed, std::nullopt, waiter};
    }
    auto value = co_await awaitValue(waiter, limit);
    co_return Answer{Error{}, std::move(value), waiter};
  }

  // Waits up to the limit; none after a time-out, and the waiter is then dropped.
  boost::asio::awaitable<std::optional<Value>> awaitValue(WaiterPtr waiter, Duration limit) {
    if (!waiter->done) {
      waiter->wake.expires_after(limit);
      co_await waiter->wake.async_wait(nothrow);
    }
    if (!waiter->done) drop(waiter);
    co_return waiter->done;
  }

 private:
  static void deliver(const WaiterPtr& waiter, Value value) {
    if (waiter->done) return;
    waiter->done = std::move(value);
    waiter->wake.cancel();
  }

  boost::asio::any_io_executor executor_;
  std::list<WaiterPtr> pending_;
};

}  // namespace lintera
