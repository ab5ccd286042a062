#pragma once

#include <string>

#include "registry/device.h"

namespace lintera {

// How the record and the console name a receiver, so that the engineer knows which rack unit:
// brand, model and name as the receiver reports them (each left out while unknown), then its
// address and port: Shure ULXD4Q "Palco A" 192.168.1.57:2202.
std::string receiverLabel(const ReceiverFields& receiver);

}  // namespace lintera
