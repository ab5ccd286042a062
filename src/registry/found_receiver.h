#pragma once
// What a scan does with a receiver that answered or announced itself.

#include <string>

namespace lintera {

class Registry;

// A new receiver is added. One already listed but silent is woken (its driver tries again at
// once rather than after its pause: the network it is on may have just come back).
// The protocol is empty for the brand's usual one.
void addOrWake(Registry& registry, const std::string& host, int port, const std::string& brand,
               const std::string& protocol = {});

}  // namespace lintera
