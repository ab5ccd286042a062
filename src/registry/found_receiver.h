#pragma once
// What a scan does with a receiver that answered or announced itself.

#include <string>

#include "registry/device.h"

namespace lintera {

class Registry;

// A new receiver is added. One already listed but silent is woken (its driver tries again at
// once rather than after its pause: the network it is on may have just come back).
void addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand, Found found);

}  // namespace lintera
