#include "registry/level_history.h"

#include <algorithm>
#include <cmath>

namespace lintera {

uint8_t levelByte(std::optional<double> decibels) {
  if (!decibels || std::isnan(*decibels)) return LevelHistory::noReading;
  double below = std::clamp(-*decibels, 0.0, double(LevelHistory::noReading - 1));
  return static_cast<uint8_t>(std::lround(below));
}

void LevelHistory::add(std::optional<double> rfDbm, std::optional<double> audioDbfs) {
  levels_[2 * next_] = levelByte(rfDbm);
  levels_[2 * next_ + 1] = levelByte(audioDbfs);
  next_ = (next_ + 1) % seconds;
}

std::string LevelHistory::base64() const {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(levels_.size() / 3 * 4 + 4);
  uint32_t bits = 0;
  int held = 0;
  auto emit = [&](uint8_t byte) {
    bits = (bits << 8) | byte;
    if (++held < 3) return;
    for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[(bits >> shift) & 63];
    bits = 0;
    held = 0;
  };
  // 600 bytes: whole groups of three, no padding needed.
  for (size_t i = 0; i < levels_.size(); ++i) emit(levels_[(2 * next_ + i) % levels_.size()]);
  return text;
}

}  // namespace lintera
