#pragma once
// The receivers as the API and the panel list them, written straight into the answer's
// text with the JSON writer's rules: records in declaration order.

#include <memory>
#include <string>
#include <vector>

#include "registry/device.h"

namespace lintera {

void appendChannelJson(std::string& out, const Channel& channel);
void appendDeviceViewJson(std::string& out, const DeviceView& view);
// The live records as they are listed, written from the records themselves: a list answer copies
// no receiver.
void appendDeviceListJson(std::string& out, const std::vector<std::shared_ptr<const Device>>& records);

}  // namespace lintera
