#pragma once
// The driver for a receiver's brand and protocol: "Shure" speaks command strings, every other brand
// SSC, unless the protocol names another (ew G3/G4 racks: their text records on a shared port;
// "uhf-r": Shure UHF-R frames over UDP).

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "drivers/ew_g/ew_g_driver.h"
#include "drivers/preferred_udp_port.h"
#include "drivers/sennheiser/ssc_driver.h"
#include "drivers/shared_udp_port.h"
#include "drivers/shure/shure_driver.h"
#include "drivers/uhfr/uhfr_driver.h"

namespace lintera {

class Log;

struct DriverTimings {
  ShureTiming shure;
  SscTiming ssc;
  EwgTiming ewg;
  UhfrTiming uhfr;
};

// What the drivers of one program share: the local ports that several receivers' answers come to.
struct SharedDriverPorts {
  std::shared_ptr<SharedUdpPort> ewG3G4;  // 53212, where every rack answers
  std::shared_ptr<PreferredUdpPort> uhfr;
};

// The program's ports, made once: the racks' port opened on ewG3G4Address ("0.0.0.0": every
// network), UHF-R receivers asked from preferredUhfrPort when it is free.
SharedDriverPorts makeSharedDriverPorts(const boost::asio::any_io_executor& executor, const Log& log,
                                        const std::string& ewG3G4Address, const EwgTiming& ewgTiming,
                                        uint16_t preferredUhfrPort);

std::shared_ptr<Driver> makeDriver(const std::string& brand, const std::string& protocol,
                                   const boost::asio::any_io_executor& executor, const DriverTimings& timings,
                                   const SharedDriverPorts& ports);

}  // namespace lintera
