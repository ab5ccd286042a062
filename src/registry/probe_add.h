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
#include "registry/handed_connection.h"

namespace lintera {

class Registry;
class SharedUdpPort;
struct Device;

struct ProbeTiming {
  Duration tcp = std::chrono::milliseconds(1500);
  Duration udp = std::chrono::milliseconds(1500);
  // How long a host that accepted the Shure port has to say what it is.
  Duration answer = std::chrono::milliseconds(1500);
};

// Tries the address as a Shure receiver (TCP), then at once as a Shure UHF-R (UDP 2202), a
// Sennheiser SSC receiver (UDP 45) and an ew G3/G4 rack (UDP 53212, answered to the shared port),
// and adds the first that answers. A host that answers on the Shure port, or over SSC, as another
// device is refused; one that accepts the Shure port and says nothing, or nothing clear, is added
// (its driver then tells why it may be silent).
boost::asio::awaitable<std::pair<std::shared_ptr<Device>, Error>> probeAdd(Registry& registry, std::string text,
                                                                           ProbeTiming timing,
                                                                           SharedUdpPort& ewG3G4Port);

struct ShureProbe {
  boost::system::error_code connect;  // the connection's failure; then the rest means nothing
  shure::Identity identity = shure::Identity::silent;
  std::string model;  // as it reported it
  // Still open, for the receiver's driver to go on with; none once it failed.
  std::shared_ptr<HandedConnection> opened;
};

// Connects to the Shure port within connectTimeout and asks what answers there, waiting
// at most answerTimeout for it to tell. The connection is left open in the result.
boost::asio::awaitable<ShureProbe> probeShure(const std::string& host, int64_t port, Duration connectTimeout,
                                              Duration answerTimeout);

struct SscProbe {
  ssc::Identity identity = ssc::Identity::silent;
  std::string product;                  // as it named itself
  const ssc::Family* family = nullptr;  // a receiver's, when the product or its answer tells it
};

// Asks the SSC device at that address what it is, within the time (ssc::IdentityReading).
boost::asio::awaitable<SscProbe> probeSsc(std::string host, int64_t port, Duration timeout);

// Whether an ew G3/G4 rack answers a query at that address, within the time, on the shared port.
boost::asio::awaitable<bool> ewG3G4Answers(SharedUdpPort& port, std::string host, Duration timeout);

// Whether a UHF-R receiver answers at that address, within the time; asked from local UDP 2202
// when it is free, since it may answer there.
boost::asio::awaitable<bool> uhfrAnswers(std::string host, int64_t port, Duration timeout);

}  // namespace lintera
