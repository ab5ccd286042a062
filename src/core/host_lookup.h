#pragma once
// Turning a receiver's host into addresses without holding anything else up. An IP
// literal is read as it is; a host name is looked up on a thread of its own (the
// system's lookup blocks and cannot be cancelled), so that a name that never resolves
// delays no other receiver, scan or probe, and its caller gives up after its time-out.
// Lookups of one name that overlap share one thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/error_code.hpp>

#include "core/timed.h"

namespace lintera {

struct HostAddresses {
  boost::system::error_code error;
  std::vector<boost::asio::ip::address> addresses;  // in the system's order; empty on error
};

// The blocking lookup of a host name, run off the event loop.
using BlockingLookup = std::function<HostAddresses(const std::string& host)>;

// The address of an IP literal (IPv6 with or without a zone), or none.
std::optional<boost::asio::ip::address> ipLiteral(const std::string& host);

// The addresses of the host; a time-out gives asio::error::timed_out.
boost::asio::awaitable<HostAddresses> lookUpHost(std::string host, Duration timeout);

// The first IPv4 address found, or none (for peers reached over IPv4 only).
std::optional<boost::asio::ip::address_v4> firstIpv4(const HostAddresses& found);

// Replaces the system's lookup on one event loop (tests use a stand-in).
void setBlockingLookup(boost::asio::execution_context& context, BlockingLookup lookup);

}  // namespace lintera
