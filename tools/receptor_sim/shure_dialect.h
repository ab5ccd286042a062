#pragma once
// How each Shure receiver family words its command strings: the same facts go by
// different property names, value forms and meter layouts from one family to the next.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::sim {

// ulxdOld: a ULX-D on older firmware, which refuses «GET MODEL». mxa: a Shure ceiling
// array, conferencing gear that answers on the same port but is no wireless receiver.
// slxdPlusNoLink: an SLX-D+ that does not know the transmitter slots (LINK_STATUS, SLOT_TX_MODEL
// refused), as other firmware and third-party stand-ins answer: TX_MODEL names the active
// transmitter, UNKNOWN while none is on.
enum class ShureFamily { slxd, slxdPlus, ulxd, qlxd, axient, ulxdOld, mxa, slxdPlusNoLink };

// The values of a «SAMPLE n ALL ...» meter frame, after the word ALL.
enum class SampleLayout {
  peakRmsRf,       // SLX-D: audio peak, audio RMS, RF, each + 120
  antennaRfAudio,  // ULX-D, QLX-D: antenna letters (AX, XB), RF + 128, audio + 50
  nineFields,      // Axient Digital: quality, audio LEDs, peak + 120, RMS + 120, antenna status,
                   // RSSI LED A, RSSI A + 120, RSSI LED B, RSSI B + 120
};

// What a tuned channel reports besides its frequency, and in which order.
enum class TuningReport { frequencyOnly, groupChannelFirst, groupChannelAfter };

struct ShureModel {
  int channels;
  std::string name;
};

struct ShureDialect {
  std::string family;              // as the command line names it: "slxd"
  std::vector<ShureModel> models;  // by rising channel count
  std::string band;
  int64_t lowKHz;
  int64_t highKHz;
  std::string firmware;
  std::string transmitter;          // the model of a linked transmitter
  std::string noTransmitter;        // what the model property says when none is linked
  std::string transmitterProperty;  // TX_MODEL or TX_TYPE
  std::string batteryBarsProperty;
  std::string batteryMinutesProperty;
  std::string groupChannelProperty;
  std::string rfProperty;     // RSSI or RX_RF_LVL
  int rfOffset;               // the RF number is dBm plus this
  bool rfNamesAntenna;        // «REP 1 RSSI 1 083»: the antenna before the level
  std::string audioProperty;  // empty: audio comes only in meter frames
  int audioOffset;            // the audio number is dBFS plus this
  SampleLayout sample;
  TuningReport tuning;
  int frequencyDigits;    // «FREQUENCY 0578350» (7) or «FREQUENCY 578350» (6)
  bool answersModel;      // «GET MODEL»
  bool answersRfBand;     // «GET RF_BAND»
  bool answersFullQuery;  // «GET 0 ALL»
  // SLX-D+: two transmitter slots per channel («LINK_STATUS s», «SLOT_TX_MODEL s»); the model
  // property names the paired transmitter also while it is off, and a channel with none
  // paired reports only that none is there (no name, no frequency, no level).
  bool transmitterSlots = false;
  // SLX-D+: meter frames of every channel start right after a refused «GET 0 ALL».
  bool metersAfterRefusedFullQuery = false;
};

const ShureDialect& dialectOf(ShureFamily family);
std::optional<ShureFamily> parseShureFamily(std::string_view name);
// The smallest model with at least that many channels, else the largest: a model has
// the channels it has, whatever was asked.
const ShureModel& modelFor(const ShureDialect& dialect, int channels);
// The family names that the command line takes, for its messages.
std::string shureFamilyNames();

}  // namespace lintera::sim
