#pragma once
// What happened to a channel, read from what its receiver reports: the transmitter switched on
// or off, its battery running low, RF lost while the transmitter is on and back, the receiver's
// own warnings, and a frequency or a name changed on the receiver itself or by another
// controller. Pure logic: the watcher hands it what each channel shows, once a second.

#include <cstdint>
#include <string>
#include <vector>

#include "registry/device.h"

namespace lintera {

// Where a battery counts as low or critical, and RF as lost. A sound engineer's usual marks;
// config.json can move them.
struct AlertThresholds {
  int64_t batteryLowBars = 2;
  int64_t batteryCriticalBars = 1;
  int64_t batteryLowPercent = 30;
  int64_t batteryCriticalPercent = 15;
  int64_t batteryLowMinutes = 60;
  int64_t batteryCriticalMinutes = 20;
  int64_t rfFloorDbm = -90;
  int64_t rfLostSeconds = 3;
};

// Ordered from the least to the most severe.
enum class Severity { information, warning, alert };

// Something wrong with the channel now: shown until it ends; its start is in the record.
struct ChannelCondition {
  std::string kind;  // "transmissor", "bateria", "rf", or "aviso" followed by the receiver's code
  Severity severity = Severity::information;
  int64_t sinceMs = 0;
  std::string text;
};

enum class BatteryState { normal, low, critical };

// What was last seen of one channel.
struct SeenChannel {
  bool known = false;  // false before the first look
  bool txOn = false;
  int64_t freqKHz = 0;
  std::string name;
  BatteryState battery = BatteryState::normal;
  int64_t rfWeakSinceMs = 0;  // 0 while RF is above the floor
  bool rfLost = false;
  std::vector<std::string> warnings;
  std::vector<ChannelCondition> conditions;
};

// The battery's state with hysteresis: a reading must climb clear of a mark before the state
// eases, so a value on the edge changes it once. Sentinels (no reading) and a transmitter that is
// off are never a low battery.
BatteryState batteryState(const Channel& channel, BatteryState before, const AlertThresholds& thresholds);

// The events of one channel since the last look, as texts ("transmissor desligado"); updates what
// was seen. ownChange: this program has a change of that channel on its way or just confirmed,
// so a new frequency or name is its own, not the receiver's.
std::vector<std::string> channelChanges(SeenChannel& seen, const Channel& now, bool ownChange, int64_t nowMs,
                                        const AlertThresholds& thresholds);

// The receiver stopped answering: its readings are old, so its channels' conditions end in
// silence (the record has the receiver's own line) and start afresh when it is back.
void receiverSilent(SeenChannel& seen);

// A receiver's warning code in the user's words ("AfPeak", "AF_Peak": "pico de áudio"); a code
// not known here is shown as the receiver sends it.
std::string warningText(const std::string& code);

// The record's line: the receiver, the channel's number and name, then what happened.
std::string channelEventLine(const ReceiverFields& receiver, const Channel& channel, const std::string& what);

// "info", "warning", "alert": as the API and the status page name them.
const char* severityName(Severity severity);

}  // namespace lintera
