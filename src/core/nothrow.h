#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lintera {

// For awaited operations whose failures are expected (a refused connection, a closed
// socket, a cancelled timer): the error comes back as a value, not as an exception.
inline constexpr auto nothrow = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace lintera
