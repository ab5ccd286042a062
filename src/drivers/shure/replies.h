#pragma once
// Shure reply handling without I/O: what a frame from the
// receiver changes in its Device and Channel records, and which replies are
// offered to the waiting set commands.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/shure/family.h"
#include "registry/device.h"

namespace lintera::shure {

// Offers every reply to the commands in flight: a channel reply as (channel, property,
// last word with its braces, or "" when the reply has no value); a reply of the receiver
// itself as (0, property, its value unbraced); «REP ERR» as (0, "", "ERR").
using Resolve = std::function<void(int ch, const std::string& key, const std::string& value)>;

// Applies one frame from the receiver, read in the family's words; now is the time stamp
// (nowMs) for LastSeen and Updated.
void handleFrame(Device& dev, const Family& family, std::string_view frame, int64_t now, const Resolve& resolve);
// The same, with the family that the record's Model names.
void handleFrame(Device& dev, std::string_view frame, int64_t now, const Resolve& resolve);

// One property of channel ch with its value words; nothing when there are none.
void channelProp(Device& dev, const Family& family, int ch, const std::string& property,
                 const std::vector<std::string>& values, int64_t now);

}  // namespace lintera::shure
