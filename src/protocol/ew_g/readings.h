#pragma once
// What each record of an ew G3/G4 receiver tells, and the scales its levels are read on.
// Pure: no I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/ew_g/records.h"

namespace lintera::ewg {

struct NameReading {
  std::string name;
};
// `Frequency <kHz> <bank> <chan>`; the echo of a set that names no bank leaves them out.
struct FrequencyReading {
  int64_t kHz = 0;
  std::optional<int> bank;
  std::optional<int> chan;
};
struct RfReading {
  int percent = 0;
  bool pilot = false;
};
struct AfReading {
  int percent = 0;
};
// None: `Bat ?`, no battery telegram, so no transmitter is on (never an empty battery).
struct BatteryReading {
  std::optional<int> percent;
};
struct WarningsReading {
  std::vector<std::string> warnings;  // empty when `OK` or nothing
};
struct ConfigReading {
  int count = 0;
};
struct RfBand {
  int64_t minKHz = 0;
  int64_t maxKHz = 0;
  int64_t stepKHz = 0;
};
struct LimitsReading {
  std::vector<RfBand> bands;
};

using Reading = std::variant<NameReading, FrequencyReading, RfReading, AfReading, BatteryReading, WarningsReading,
                             ConfigReading, LimitsReading, ReceiverError>;

// What the record tells; none for a record that is no data: an echoed `Push`, the echo of a
// query (a keyword alone), keywords this program does not read, and malformed values.
std::optional<Reading> readRecord(const Record& record);

// The warning that says the receiver mutes the radio signal: the transmitter is taken as off.
inline constexpr const char* rfMuteWarning = "RF_Mute";

// AF percent as dBFS: 0 % is -50 dB and 85 % full scale, between the points peers use.
double audioDbfs(int percent);

// RF percent as dBm: 100 % is 40 dBµV, taken as linear in dB from 0 dBµV; 0 dBm is 107 dBµV
// on the receiver's 50 ohm input.
double rfDbm(int percent);

// The bank and channel as the API shows a group and channel ("3,05", "U2,11"); empty when the
// frequency is free (bank 0) or not told.
std::string bankChannelText(const FrequencyReading& reading);

}  // namespace lintera::ewg
