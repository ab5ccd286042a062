/*
 * Picks the driver class for a receiver and makes the ports that drivers share. Each driver gets
 * only the timings and the port of its own family.
 */
#include "drivers/driver_factory.h"

#include "drivers/ew_g/shared_port.h"
#include "protocol/brands.h"

namespace lintera {

SharedDriverPorts makeSharedDriverPorts(const boost::asio::any_io_executor& executor, const Log& log,
                                        const std::string& ewG3G4Address, const EwgTiming& ewgTiming,
                                        uint16_t preferredUhfrPort) {
  return {makeEwG3G4Port(executor, log, ewG3G4Address, ewgTiming),
          std::make_shared<PreferredUdpPort>(executor, preferredUhfrPort)};
}

// The order of the tests matters: a protocol with a driver of its own is tested before the Shure
// brand alone, which would otherwise claim it. Whatever matches nothing gets the SSC driver, so
// the result is never null.
std::shared_ptr<Driver> makeDriver(const std::string& brand, const std::string& protocol,
                                   const boost::asio::any_io_executor& executor, const DriverTimings& timings,
                                   const SharedDriverPorts& ports) {
  if (protocol == protocols::ewG3G4.name) return std::make_shared<EwgDriver>(executor, timings.ewg, ports.ewG3G4);
  if (brand == protocols::uhfR.brand && protocol == protocols::uhfR.name)
    return std::make_shared<uhfrDrv>(executor, timings.uhfr, ports.uhfr);
  if (brand == brands::shure.name) return std::make_shared<shureDrv>(executor, timings.shure);
  return std::make_shared<sscDrv>(executor, timings.ssc);
}

}  // namespace lintera
