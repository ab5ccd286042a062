#pragma once
// What a datagram of an ew G3/G4 receiver does to its record, and where the values that confirm
// or refuse a change go. No I/O: the driver feeds in datagrams.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ew_g/readings.h"
#include "registry/device.h"

namespace lintera::ewg {

// The racks have one channel per address.
inline constexpr int onlyChannel = 1;

// The driver's side of a datagram: the values that may settle a change, and what moves its own state.
struct ReplySink {
  virtual void seenName(const std::string& name) = 0;
  virtual void seenFrequency(int64_t kHz) = 0;
  virtual void refused(const ReceiverError& error) = 0;
  virtual void configCount(int count) = 0;
  virtual void limits(const std::vector<RfBand>& bands) = 0;
  virtual ~ReplySink() = default;
};

// What the transmitter being on is inferred from, as the cyclic records tell it.
struct TransmitterSigns {
  bool batteryTelegram = false;  // `Bat` is not `?`
  bool pilot = false;
  bool rfMuted = false;  // RF_Mute among the warnings
};

// Applies the datagram at time `now` (ms since the epoch): any datagram is a sign of life.
void handleDatagram(Device& dev, std::string_view datagram, int64_t now, TransmitterSigns& signs, ReplySink& sink);

}  // namespace lintera::ewg
