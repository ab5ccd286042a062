/*
 * Turns a receiver that a scan or a probe came upon into its registry record. The record is looked
 * up by host:port first, so a receiver found again keeps its record and is at most woken.
 */
#include "registry/found_receiver.h"

#include "core/log.h"
#include "protocol/brands.h"
#include "protocol/probes.h"
#include "registry/device.h"
#include "registry/driver.h"
#include "registry/receiver_label.h"
#include "registry/registry.h"

namespace lintera {

std::shared_ptr<Device> addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand,
                                  Found found, const std::string& protocol, std::shared_ptr<HandedConnection> opened) {
  auto known = registry.getDevice(host + ":" + std::to_string(port));
  // The opened connection goes only to a new record; a known one makes no use of it.
  if (!known) return registry.addDevice(host, port, brand, protocol, found, std::move(opened));
  if (!known->Online && known->drv) known->drv->wake();
  return known;
}

std::shared_ptr<Device> addSscReceiver(Registry& registry, const std::string& host, int port,
                                       const std::string& product, const ssc::Family* family, Found found) {
  if (auto known = registry.getDevice(host + ":" + std::to_string(port))) {
    if (!known->Online && known->drv) known->drv->wake();
    return known;
  }
  auto device = registry.addDevice(host, port, brands::sennheiser.name, {}, found);
  // A model the record already has wins over the product named in the answer.
  if (device->Model.empty()) device->Model = product;
  if (ssc::familyOfProduct(product) == nullptr)
    registry.log().write(ssc::unknownProductText(receiverLabel(*device), family ? *family : ssc::ewdx()));
  return device;
}

}  // namespace lintera
