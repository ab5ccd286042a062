#pragma once
// One receiver and its channels, as the drivers keep them and the API shows them.
// Everything runs on one event loop, so a record is updated completely between
// two suspension points and needs no lock.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry/traffic.h"

namespace lintera {

class Driver;
class StopSignal;

struct Channel {
  int Ch = 0;
  std::string Name;
  int64_t FreqKHz = 0;
  std::string GroupChan;
  std::optional<double> RSSI;
  std::optional<double> Audio;
  std::optional<int64_t> Batt;
  std::string BattUnit;
  std::optional<int64_t> BattMin;
  std::string TxModel;
  bool TxOn = false;
  int64_t Updated = 0;
  // The receiver's own warnings in its own words ("AfPeak", "LowSignal", "TxMute"), where it
  // reports them; not listed (the record and the status page tell them).
  std::vector<std::string> Warnings;
  // Not listed: what RSSI and TxOn are made of where a receiver reports them per antenna
  // (the stronger counts) or per transmitter slot (one online is enough; once a slot has
  // reported, the slots alone say whether a transmitter is on).
  std::array<std::optional<double>, 2> AntennaRSSI;
  std::array<bool, 2> SlotOnline{};
  bool SlotsReported = false;
};

// What is known of a receiver besides its channels, shared by the live record and its copy.
struct ReceiverFields {
  std::string ID;
  std::string Host;
  int Port = 0;
  std::string Brand;
  // Empty for the brand's usual protocol, else the one it speaks (protocol/brands.h).
  std::string Protocol;
  std::string Model;
  std::string Name;
  std::string Band;
  std::string FW;
  bool Online = false;
  std::string Err;
  int64_t LastSeen = 0;
  // Not listed: its levels come with each poll (a family never metered), not as live meters.
  bool LevelsPolled = false;
};

// How the program came to know a receiver.
enum class Found { typed, scan, announcement, remembered };

struct DeviceView : ReceiverFields {
  std::vector<Channel> Channels;
};

struct Device : ReceiverFields {
  std::map<int, Channel> Chans;
  std::shared_ptr<Driver> drv;
  std::shared_ptr<StopSignal> stop;
  // When the receiver last gave a sign of life, on the steady clock (core/clock.h): whether it is
  // alive is judged on this, never on the wall-clock LastSeen shown to the user.
  int64_t HeardMs = 0;
  Found found = Found::typed;
  // What the program and the receiver said to each other; the driver holds it too.
  std::shared_ptr<Traffic> traffic = std::make_shared<Traffic>();

  // The channel stored under that number, made empty on its first mention.
  Channel& chanOf(int ch);
  // The address under which the receiver is remembered: bare host on its brand's default port.
  std::string addr() const;
  DeviceView snapshot() const;
  // Refreshed by every sign of life from the receiver; now is the wall clock's time.
  void markAlive(int64_t now);
};

// Puts the views or the live records in list order: IPv4 hosts first, by address, the rest by ID.
void sortForListing(std::vector<DeviceView>& views);
void sortForListing(std::vector<std::shared_ptr<const Device>>& records);

}  // namespace lintera
