#pragma once
// Shure reply handling without I/O: what a frame from the
// receiver changes in its Device and Channel records, and which replies are
// offered to the waiting set commands.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device.h"

namespace lintera::shure {

// Offers a channel reply (channel, property, last word with its braces, or ""
// when the reply has no value) to the waiting set commands; «REP ERR» comes as (0, "", "ERR").
using Resolve = std::function<void(int ch, const std::string& key, const std::string& value)>;

// Applies one frame from the receiver; now is the time stamp (nowMs) for LastSeen and Updated.
void handleFrame(Device& dev, std::string_view frame, int64_t now, const Resolve& resolve);

// One property of channel ch with its value words; nothing when there are none.
void channelProp(Device& dev, int ch, const std::string& property,
                 const std::vector<std::string>& values, int64_t now);

}  // namespace lintera::shure
