#pragma once
// A channel's RF and audio levels of the last five minutes, one reading a second, for the status
// page's small charts. One byte per level in a fixed ring, so 200 quad receivers cost under half
// a megabyte however long the show.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lintera {

class LevelHistory {
 public:
  static constexpr int seconds = 300;
  // The byte of a second without a reading (no transmitter, a receiver that does not answer).
  static constexpr uint8_t noReading = 255;

  LevelHistory() { levels_.fill(noReading); }

  // This second's readings, in dBm and dBFS.
  void add(std::optional<double> rfDbm, std::optional<double> audioDbfs);
  // Oldest first: for each second its RF level as dB below 0 dBm, then its audio level as dB below
  // full scale, one byte each (noReading when none), as base64.
  std::string base64() const;

 private:
  std::array<uint8_t, 2 * seconds> levels_;
  int next_ = 0;  // the second written next, 0 to seconds - 1
};

// The byte for a level in dB at or below 0, clamped into 0-254 dB below it.
uint8_t levelByte(std::optional<double> decibels);

}  // namespace lintera
