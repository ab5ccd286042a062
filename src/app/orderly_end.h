#pragma once
// The user ends the program: Ctrl+C, or the console window closed. The farewell runs
// on the loop (it leaves the receivers as the program found them), then the loop stops.

#include <functional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

namespace lintera {

using Farewell = std::function<boost::asio::awaitable<void>()>;

// Watches for the end from now on; the farewell runs at most once. lastWrites runs off the loop
// after the farewell where the system ends the process without returning from main (a closed
// Windows console): it gives the log a bounded moment to write the record's last line.
void onOrderlyEnd(boost::asio::io_context& io, Farewell farewell, std::function<void()> lastWrites);

}  // namespace lintera
