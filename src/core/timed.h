#pragma once
// Network steps bounded in time, and pauses that a stop signal cuts short.

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "core/duration.h"

namespace lintera {

class StopSignal;

// Looks the host up (host_lookup.h) and connects the socket, giving up after the time-out.
boost::asio::awaitable<boost::system::error_code> connectWithin(boost::asio::ip::tcp::socket& socket,
                                                                const std::string& host, int port, Duration timeout);

boost::asio::awaitable<void> sleepFor(Duration pause);

// Waits for the pause (false) or the stop signal (true), whichever comes first.
boost::asio::awaitable<bool> sleepOrStop(StopSignal& stop, Duration pause);

// Completes once the deadline has passed. Others may push it forward meanwhile, at no cost: the
// timer is set again only when it fires before the deadline. Cancelled, it completes at once.
boost::asio::awaitable<void> untilPassed(const std::chrono::steady_clock::time_point& deadline);

}  // namespace lintera
