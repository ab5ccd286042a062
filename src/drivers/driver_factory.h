#pragma once
// The driver for a receiver's brand and protocol: "Shure" speaks command strings, every other brand
// SSC, unless the protocol names another ("uhf-r": Shure UHF-R frames over UDP).

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "drivers/sennheiser/ssc_driver.h"
#include "drivers/shared_udp_port.h"
#include "drivers/shure/shure_driver.h"
#include "drivers/uhfr/uhfr_driver.h"

namespace lintera {

struct DriverTimings {
  ShureTiming shure;
  SscTiming ssc;
  UhfrTiming uhfr;
};

// What the drivers of one program share: the local ports that several receivers' answers come to.
struct SharedDriverPorts {
  std::shared_ptr<SharedUdpPort> uhfr;
};

// The program's ports, made once: UHF-R receivers are asked from preferredUhfrPort when it is free.
SharedDriverPorts makeSharedDriverPorts(const boost::asio::any_io_executor& executor, uint16_t preferredUhfrPort);

std::shared_ptr<Driver> makeDriver(const std::string& brand, const std::string& protocol,
                                   const boost::asio::any_io_executor& executor, const DriverTimings& timings,
                                   const SharedDriverPorts& ports);

}  // namespace lintera
