#pragma once
// An emulated Shure UHF-R receiver (UR4S, UR4D): its state, and its answers to «* ... *»
// frames, as its users and a peer dashboard saw them. No I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::sim {

struct UhfrChannel {
  int ch = 1;
  std::string name;  // may hold spaces
  int64_t kHz = 0;
  std::string groupChannel;  // «gg,cc»
  bool transmitterOn = true;
  int bars = 4;        // 1 to 5 while the transmitter is on
  int rf = 62;         // the RF level without its minus sign: -62 dBm
  int audioBits = 31;  // the audio meter's segments lit (bit 7: peak)
};

struct UhfrReceiver {
  std::string model;        // UR4S or UR4D
  std::string deviceClass;  // what its SLP announcement names in «cd:»
  std::vector<UhfrChannel> channels;

  UhfrChannel* channel(int ch);
  const UhfrChannel* channel(int ch) const;
};

// A UR4S for one channel, a UR4D for more (which has two); where names the address in its channel names.
UhfrReceiver emulatedUhfr(int channels, std::string_view where);

// Meter reports asked for or stopped by one frame.
struct UhfrMeterRequest {
  int ch = 0;
  std::optional<int> steps;  // of about 30 ms; none: stop
};

struct UhfrReply {
  std::string text;  // every report of the datagram in one; empty: nothing to send
  std::vector<UhfrMeterRequest> meters;
};

// The answer to one datagram. A frame it does not know, for a channel it does not have, or one
// that would change something is not answered (no source shows such an answer).
UhfrReply respondUhfr(const UhfrReceiver& receiver, std::string_view datagram);

// «* SAMPLE 1 ALL A 062 000 4 031 *»: antenna, RF, a value no source explains, battery, audio segments.
std::string uhfrSample(const UhfrChannel& channel);

}  // namespace lintera::sim
