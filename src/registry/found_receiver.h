#pragma once
// What a scan does with a receiver that answered or announced itself.

#include <memory>
#include <string>

#include "protocol/ssc/family.h"
#include "registry/device.h"

namespace lintera {

class Registry;
struct HandedConnection;
struct Device;

// A new receiver is added. One already listed but silent is woken (its driver tries again at
// once rather than after its pause: the network it is on may have just come back). Gives the
// record, new or known; found: how it came to be known. The protocol is empty for the brand's
// usual one; opened: the connection the probe made, which a new receiver's driver goes on with.
std::shared_ptr<Device> addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand,
                                  Found found, const std::string& protocol = {},
                                  std::shared_ptr<HandedConnection> opened = {});

// An SSC receiver that answered as one, added or woken as above. A new record starts with the product
// it named; one whose product the family table does not know (family: the one whose words it
// answered in) is read in that family's words, and the record says so.
std::shared_ptr<Device> addSscReceiver(Registry& registry, const std::string& host, int port,
                                       const std::string& product, const ssc::Family* family, Found found);

}  // namespace lintera
