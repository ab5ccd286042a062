#pragma once
// The user ends the program: Ctrl+C, or the console window closed. The farewell runs
// on the loop (it leaves the receivers as the program found them), then the loop stops.

#include <functional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

namespace lintera {

using Farewell = std::function<boost::asio::awaitable<void>()>;

// Watches for the end while it lives; the farewell runs at most once. lastWrites runs off the loop
// after the farewell where the system ends the process without returning from main (a closed
// Windows console): it gives the log a bounded moment to write the record's last line. Made after
// the loop and ended before it: an end event that comes later (Windows calls its handler on a
// thread of its own, even while main returns) finds no loop and does nothing.
class OrderlyEndWatch {
 public:
  OrderlyEndWatch(boost::asio::io_context& io, Farewell farewell, std::function<void()> lastWrites);
  ~OrderlyEndWatch();
  OrderlyEndWatch(const OrderlyEndWatch&) = delete;
  OrderlyEndWatch& operator=(const OrderlyEndWatch&) = delete;
};

}  // namespace lintera
