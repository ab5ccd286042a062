#pragma once
// What each Shure receiver family answers and how it words its levels, in one
// table chosen by the receiver's MODEL. A family is asked only what it has: a
// property it lacks is answered with «REP ERR», which names no command.

#include <string>
#include <string_view>
#include <vector>

namespace lintera::shure {

// The values of «SAMPLE n ALL ...» after the word ALL.
enum class SampleLayout {
  none,            // not read: the frame changes nothing
  peakRmsRf,       // audio peak, audio RMS, RF, each + 120 (words that are not numbers skipped)
  antennaRfAudio,  // antenna letters, RF + 128, audio + 50
  nineFields,      // quality, audio LEDs, peak + 120, RMS + 120, antennas, LED A, RF A + 120, LED B, RF B + 120
};

struct Family {
  std::string_view name;
  bool answersRfBand;     // «GET RF_BAND»
  bool answersFullQuery;  // «GET 0 ALL»; otherwise every channel is asked on its own
  int defaultChannels;    // when the model names no D (2) or Q (4)
  // Asked for every channel at each poll; their answers also keep a quiet connection alive.
  std::vector<std::string_view> polled;
  std::string_view rfProperty;  // the REP that carries the RF level, dBm + rfOffset
  int rfOffset;
  std::string_view audioProperty;  // the REP that carries the audio level, dBFS + audioOffset; none: ""
  int audioOffset;
  SampleLayout sample;
  int meterMs;  // METER_RATE asked for; 0: metering never switched on
  // SLX-D+: the transmitter is on when a slot's LINK_STATUS says so; TX_MODEL names the paired
  // one also while it is off.
  bool transmitterSlots = false;
};

// By MODEL (case ignored): SLXD, SLXD...+, ULXD, QLXD, AD4; anything else is unknownFamily().
const Family& familyOf(std::string_view model);
// Asks nothing that any family refuses and reads no level.
const Family& unknownFamily();
// A receiver that did not say its MODEL, known by the properties it reports: ULX-D words
// (TX_TYPE, BATT_BARS, ...) give the QLX-D entry, whose metering is the careful one; SLX-D
// words (TX_MODEL, TX_BATT_BARS) the SLX-D vocabulary without metering. Null: says nothing.
const Family* familyByProperty(std::string_view property);
// The family of a receiver without MODEL, known by its words and by the channels it answered
// for: ULX-D words with more than one channel are a ULX-D, metered like one; a single channel
// may be a QLX-D, which metering can lock up.
const Family& familyWithoutModel(const Family& byWords, int channels);

// Channels of the model: 4 for a quad (4Q), 2 for a dual (4D), else the family's own
// count; an unknown model may have up to 4.
int channelCount(const Family& family, std::string_view model);

// The highest channel number that a receiver of this MODEL can have: the model's count when
// the table knows it, else 8. Channel numbers from the network above it make nothing.
int channelLimit(std::string_view model);

// «< GET n P >» for every polled property P of the family, as one string; without the slots'
// LINK_STATUS for a receiver that refused it.
std::string pollQuery(const Family& family, int ch, bool withLinkStatus = true);

}  // namespace lintera::shure
