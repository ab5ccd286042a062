#pragma once
// Reading back the receivers that the configuration remembers ("addr|brand", or
// "addr|brand|protocol" for a receiver that speaks another protocol than its brand's usual one).

#include <optional>
#include <string>

namespace lintera {

struct RememberedReceiver {
  std::string host;
  int port = 0;
  std::string brand;
  std::string protocol;
};

// None for an entry that names no usable receiver.
std::optional<RememberedReceiver> parseRemembered(const std::string& entry);

}  // namespace lintera
