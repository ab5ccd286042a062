#pragma once
// UHF-R reply handling without I/O: what a «* REPORT ... *» or «* SAMPLE ... *» frame
// changes in the receiver's records.

#include <cstdint>
#include <optional>
#include <string_view>

#include "registry/device.h"

namespace lintera::uhfr {

// Applies one frame (framesOf gives them) to the receiver; now is the time stamp (nowMs) for
// LastSeen and Updated. False for a frame that is neither a report nor a meter sample of one
// of its channels: it is no sign of life.
bool handleFrame(Device& dev, std::string_view frame, int64_t now);

// The audio level in dBFS that a meter sample's 8-segment bitmap shows: the highest lit
// segment counts, bit 7 is the peak. None for a word that is no bitmap.
std::optional<double> audioOfSegments(std::string_view word);
// The RF level in dBm of a meter sample's RF word (the level without its minus sign).
std::optional<double> rfOfSample(std::string_view word);

}  // namespace lintera::uhfr
