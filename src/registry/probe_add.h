#pragma once
// Adding a receiver by the address the user typed: whichever kind answers there.

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/error.h"
#include "core/timed.h"
#include "protocol/probes.h"

namespace lintera {

class Registry;
struct Device;

struct ProbeTiming {
  Duration tcp = std::chrono::milliseconds(1500);
  Duration udp = std::chrono::milliseconds(1500);
  // How long a host that accepted the Shure port has to say what it is.
  Duration answer = std::chrono::milliseconds(1500);
};

// Tries the address as a Shure receiver (TCP), and then as a Shure UHF-R and a Sennheiser
// receiver (UDP), and adds the first that answers. A host that answers on the Shure port as another
// device is refused; one that accepts and says nothing, or nothing clear, is added (its
// driver then tells why it may be silent).
boost::asio::awaitable<std::pair<std::shared_ptr<Device>, Error>> probeAdd(Registry& registry, std::string text,
                                                                           ProbeTiming timing);

struct ShureProbe {
  boost::system::error_code connect;  // the connection's failure; then the rest means nothing
  shure::Identity identity = shure::Identity::silent;
  std::string model;  // as it reported it
};

// Connects to the Shure port within connectTimeout and asks what answers there, waiting
// at most answerTimeout for it to tell.
boost::asio::awaitable<ShureProbe> probeShure(const std::string& host, int64_t port, Duration connectTimeout,
                                              Duration answerTimeout);

// Whether an SSC receiver answers the identity request at that address, within the time.
boost::asio::awaitable<bool> sscAnswers(std::string host, int64_t port, Duration timeout);

// Whether a UHF-R receiver answers at that address, within the time; asked from local UDP 2202
// when it is free, since it may answer there.
boost::asio::awaitable<bool> uhfrAnswers(std::string host, int64_t port, Duration timeout);

}  // namespace lintera
