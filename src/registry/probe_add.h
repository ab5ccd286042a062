#pragma once
// Adding a receiver by the address the user typed: whichever kind answers there.

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/error.h"
#include "core/timed.h"

namespace lintera {

class Registry;
struct Device;

struct ProbeTiming {
  Duration tcp = std::chrono::milliseconds(1500);
  Duration udp = std::chrono::milliseconds(1500);
};

// Tries the address as a Shure receiver (TCP) and as a Sennheiser receiver (UDP)
// and adds the first that answers.
boost::asio::awaitable<std::pair<std::shared_ptr<Device>, Error>> probeAdd(Registry& registry, std::string text,
                                                                           ProbeTiming timing);

// Whether the TCP port accepts a connection at that address, within the time.
boost::asio::awaitable<bool> tcpAnswers(const std::string& host, int64_t port, Duration timeout);

// Whether an SSC receiver answers the identity request at that address, within the time.
boost::asio::awaitable<bool> sscAnswers(std::string host, int64_t port, Duration timeout);

}  // namespace lintera
