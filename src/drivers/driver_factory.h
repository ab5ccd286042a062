#pragma once
// The driver for a receiver's brand and protocol: "Shure" speaks command strings, every other brand
// SSC, unless the protocol names another (ew G3/G4 racks: their text records on a shared port).

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "drivers/ew_g/ew_g_driver.h"
#include "drivers/sennheiser/ssc_driver.h"
#include "drivers/shared_udp_port.h"
#include "drivers/shure/shure_driver.h"

namespace lintera {

struct DriverTimings {
  ShureTiming shure;
  SscTiming ssc;
  EwgTiming ewg;
};

std::shared_ptr<Driver> makeDriver(const std::string& brand, const std::string& protocol,
                                   const boost::asio::any_io_executor& executor, const DriverTimings& timings,
                                   const std::shared_ptr<SharedUdpPort>& ewG3G4Port);

}  // namespace lintera
