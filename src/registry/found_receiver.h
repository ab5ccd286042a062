#pragma once
// What a scan does with a receiver that answered or announced itself.

#include <memory>
#include <string>

namespace lintera {

class Registry;
struct HandedConnection;

// A new receiver is added. One already listed but silent is woken (its driver tries again at
// once rather than after its pause: the network it is on may have just come back).
// opened: the connection the probe made, which a new receiver's driver goes on with.
void addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand,
               std::shared_ptr<HandedConnection> opened = {});

}  // namespace lintera
