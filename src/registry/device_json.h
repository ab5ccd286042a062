#pragma once
// The receivers as the API and the panel list them, written straight into the answer's
// text with the JSON writer's rules: records in declaration order.

#include <string>
#include <vector>

#include "registry/device.h"

namespace lintera {

void appendChannelJson(std::string& out, const Channel& channel);
void appendDeviceViewJson(std::string& out, const DeviceView& view);
void appendDeviceListJson(std::string& out, const std::vector<DeviceView>& views);

}  // namespace lintera
