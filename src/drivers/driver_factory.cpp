#include "drivers/driver_factory.h"

#include "protocol/brands.h"

namespace lintera {

std::shared_ptr<Driver> makeDriver(const std::string& brand, const std::string& protocol,
                                   const boost::asio::any_io_executor& executor, const DriverTimings& timings,
                                   const std::shared_ptr<SharedUdpPort>& ewG3G4Port) {
  if (protocol == protocols::ewG3G4.name) return std::make_shared<EwgDriver>(executor, timings.ewg, ewG3G4Port);
  if (brand == brands::shure.name) return std::make_shared<shureDrv>(executor, timings.shure);
  return std::make_shared<sscDrv>(executor, timings.ssc);
}

}  // namespace lintera
