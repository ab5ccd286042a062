#pragma once
// Reading back the receivers that the configuration remembers ("addr|brand").

#include <optional>
#include <string>

namespace lintera {

struct RememberedReceiver {
  std::string host;
  int port = 0;
  std::string brand;
};

// None for an entry that names no usable receiver.
std::optional<RememberedReceiver> parseRemembered(const std::string& entry);

}  // namespace lintera
