#include "registry/found_receiver.h"

#include "registry/driver.h"
#include "registry/registry.h"

namespace lintera {

void addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand,
               const std::string& protocol) {
  auto known = registry.getDevice(host + ":" + std::to_string(port));
  if (!known) {
    registry.addDevice(host, port, brand, protocol);
    return;
  }
  if (!known->Online && known->drv) known->drv->wake();
}

}  // namespace lintera
