#pragma once
// The HTTP/1.1 server: one task per connection, requests of a connection in turn.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/router.h"

namespace lintera {

// Whether an accept error ends serving: only when the listener was closed; every other
// error is passing and the accept is tried again.
bool acceptEndsServing(const boost::system::error_code& error, bool listenerOpen);

// Accepts connections until the listener is closed; gives the accept error's text.
boost::asio::awaitable<std::string> serve(boost::asio::ip::tcp::acceptor& acceptor, const Router& router);

// Opens a listening socket that no second copy of the program can share.
boost::asio::ip::tcp::acceptor openListener(const boost::asio::any_io_executor& executor,
                                            const boost::asio::ip::tcp::endpoint& endpoint,
                                            boost::system::error_code& error);

}  // namespace lintera
