#pragma once
// An emulated ew G3/G4 rack's state and its answers to one datagram of text records, as the
// real units give them: echoes of sets and pushes, numbered errors (one per reply), the
// cyclic meter records and the configuration records. Pure: the server (ewg_server.h) sends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ew_g/readings.h"

namespace lintera::sim {

struct EwgReceiver {
  std::string model;  // as the devinfo answer names it
  std::string id;     // its MAC address
  std::string name;
  int64_t kHz = 0;
  int bank = 0;  // 0 0: a frequency of no bank
  int chan = 0;
  std::vector<ewg::RfBand> bands;
  int rfPercent = 0;
  int afPercent = 0;
  bool transmitterOn = true;
  int batteryPercent = 70;  // while the transmitter is on
  std::vector<std::string> warnings;
  int configCount = 0;  // moves with every change of the configuration, 0 to 999
};

// A rack of the model (G4 or G3 wording) at that address.
EwgReceiver emulatedEwg(const std::string& model, const std::string& address);

// What the client asked with `Push`: the lifetime in seconds, the cycle in ms and the mode.
struct EwgPush {
  int seconds = 0;
  int cycleMs = 0;
  int mode = 0;
};

struct EwgReply {
  std::string text;               // the reply datagram; empty: none
  std::optional<EwgPush> push;    // the push asked for, when the datagram asked one
  bool configurationNow = false;  // the configuration records follow at once
  bool setsSomething = false;     // the datagram asked for a change (Name or Frequency with a value)
};

EwgReply respondEwg(EwgReceiver& receiver, std::string_view datagram);

// The records sent every push cycle, in the units' order.
std::string cyclicRecords(const EwgReceiver& receiver);
// The configuration records.
std::string configurationRecords(const EwgReceiver& receiver);

// The transmitter switched off or on (front panel of the pack): `Bat ?` and no pilot while off.
void switchTransmitter(EwgReceiver& receiver, bool on);
// A change made on the unit itself (front panel, other software): the configuration counter moves.
void renameOnUnit(EwgReceiver& receiver, const std::string& name);

}  // namespace lintera::sim
