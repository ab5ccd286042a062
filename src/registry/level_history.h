#pragma once
// A channel's RF and audio levels of the last five minutes, one reading a second, for the status
// page's small charts. One byte a second in a fixed ring, RF in its high half and audio in its
// low half, each in the fifteen steps a chart forty pixels tall can show: 200 quad receivers cost
// a quarter of a megabyte however long the show.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lintera {

class LevelHistory {
 public:
  static constexpr int seconds = 300;
  // A level's steps run from the bottom of its scale (0) to its top (topStep).
  struct Scale {
    double bottom;
    double top;
  };
  static constexpr Scale rfScale{-100.0, -20.0};  // dBm, as the page's bars
  static constexpr Scale audioScale{-60.0, 0.0};  // dBFS
  static constexpr uint8_t topStep = 14;
  static constexpr uint8_t noReading = 15;  // the step of a second without a reading

  LevelHistory() { levels_.fill(static_cast<uint8_t>(noReading << 4 | noReading)); }

  // This second's readings, in dBm and dBFS.
  void add(std::optional<double> rfDbm, std::optional<double> audioDbfs);
  // Oldest first, one byte a second (RF step << 4 | audio step), as base64.
  std::string base64() const;

 private:
  std::array<uint8_t, seconds> levels_;
  int next_ = 0;  // the second written next, 0 to seconds - 1
};

// The step of a level, clamped into the scale; LevelHistory::noReading when there is none.
uint8_t levelStep(std::optional<double> level, LevelHistory::Scale scale);

}  // namespace lintera
