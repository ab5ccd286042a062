#include "registry/found_receiver.h"

#include "registry/driver.h"
#include "registry/registry.h"

namespace lintera {

std::shared_ptr<Device> addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand,
                                  const std::string& protocol) {
  auto known = registry.getDevice(host + ":" + std::to_string(port));
  if (!known) return registry.addDevice(host, port, brand, protocol);
  if (!known->Online && known->drv) known->drv->wake();
  return known;
}

}  // namespace lintera
