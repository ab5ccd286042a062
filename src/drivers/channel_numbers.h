#pragma once
// The numbers of the channels that a receiver's record holds, in ascending order.

#include <vector>

#include "registry/device.h"

namespace lintera {

inline std::vector<int> channelNumbers(const Device& dev) {
  std::vector<int> numbers;
  for (const auto& [number, channel] : dev.Chans) numbers.push_back(number);
  return numbers;
}

}  // namespace lintera
