#include "registry/found_receiver.h"

#include "registry/driver.h"
#include "registry/registry.h"

namespace lintera {

void addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand, Found found) {
  auto known = registry.getDevice(host + ":" + std::to_string(port));
  if (!known) {
    registry.addDevice(host, port, brand, {}, found);
    return;
  }
  if (!known->Online && known->drv) known->drv->wake();
}

}  // namespace lintera
