#pragma once
// The one local UDP port 53212 that every ew G3/G4 driver of the program shares.

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "drivers/ew_g/ew_g_driver.h"
#include "drivers/shared_udp_port.h"

namespace lintera {

class Log;

// localAddress: where the port is opened ("0.0.0.0": every network of this computer).
std::shared_ptr<SharedUdpPort> makeEwG3G4Port(const boost::asio::any_io_executor& executor, const Log& log,
                                              const std::string& localAddress, const EwgTiming& timing);

}  // namespace lintera
