#pragma once
// The driver for a receiver's brand and protocol: "Shure" speaks command strings, every other brand
// SSC, unless the protocol names another.

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "drivers/sennheiser/ssc_driver.h"
#include "drivers/shure/shure_driver.h"

namespace lintera {

struct DriverTimings {
  ShureTiming shure;
  SscTiming ssc;
};

std::shared_ptr<Driver> makeDriver(const std::string& brand, const std::string& protocol,
                                   const boost::asio::any_io_executor& executor, const DriverTimings& timings);

}  // namespace lintera
