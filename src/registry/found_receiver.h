#pragma once
// What a scan does with a receiver that answered or announced itself.

#include <memory>
#include <string>

namespace lintera {

class Registry;
struct Device;

// A new receiver is added. One already listed but silent is woken (its driver tries again at
// once rather than after its pause: the network it is on may have just come back). Gives the
// record, new or known.
std::shared_ptr<Device> addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand,
                                  const std::string& protocol = {});

}  // namespace lintera
