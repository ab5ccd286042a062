/*
 * Packs each second's two levels into one byte of a ring and writes the ring out as base64, oldest
 * first.
 */
#include "registry/level_history.h"

#include <algorithm>
#include <cmath>

namespace lintera {

uint8_t levelStep(std::optional<double> level, LevelHistory::Scale scale) {
  if (!level || std::isnan(*level)) return LevelHistory::noReading;
  // An RF level of -60 dBm lies 40 of 80 dB up the scale: share 0.5, step 7.
  double share = std::clamp((*level - scale.bottom) / (scale.top - scale.bottom), 0.0, 1.0);
  return static_cast<uint8_t>(std::lround(share * LevelHistory::topStep));
}

void LevelHistory::add(std::optional<double> rfDbm, std::optional<double> audioDbfs) {
  levels_[next_] = static_cast<uint8_t>(levelStep(rfDbm, rfScale) << 4 | levelStep(audioDbfs, audioScale));
  // After this, next_ points at the oldest byte, which is where base64 starts reading.
  next_ = (next_ + 1) % seconds;
}

std::string LevelHistory::base64() const {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(levels_.size() / 3 * 4);
  uint32_t bits = 0;
  int held = 0;
  // Gathers three bytes into 24 bits, then writes them as four characters: 300 bytes give 400.
  auto emit = [&](uint8_t byte) {
    bits = (bits << 8) | byte;
    if (++held < 3) return;
    for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[(bits >> shift) & 63];
    bits = 0;
    held = 0;
  };
  // 300 bytes: whole groups of three, no padding needed.
  static_assert(seconds % 3 == 0);
  for (size_t i = 0; i < levels_.size(); ++i) emit(levels_[(next_ + i) % levels_.size()]);
  return text;
}

}  // namespace lintera
