#include "drivers/driver_factory.h"

#include "protocol/brands.h"

namespace lintera {

SharedDriverPorts makeSharedDriverPorts(const boost::asio::any_io_executor& executor, uint16_t preferredUhfrPort) {
  return {std::make_shared<SharedUdpPort>(executor, preferredUhfrPort)};
}

std::shared_ptr<Driver> makeDriver(const std::string& brand, const std::string& protocol,
                                   const boost::asio::any_io_executor& executor, const DriverTimings& timings,
                                   const SharedDriverPorts& ports) {
  if (brand == protocols::uhfR.brand && protocol == protocols::uhfR.name)
    return std::make_shared<uhfrDrv>(executor, timings.uhfr, ports.uhfr);
  if (brand == brands::shure.name) return std::make_shared<shureDrv>(executor, timings.shure);
  return std::make_shared<sscDrv>(executor, timings.ssc);
}

}  // namespace lintera
