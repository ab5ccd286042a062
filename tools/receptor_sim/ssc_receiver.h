#pragma once
// A Sennheiser EW-DX receiver's state and its answers to SSC messages, without
// I/O: one datagram in, at most one datagram out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::sim {

struct SscChannel {
  int64_t frequencyKHz = 0;
  std::string name;
  double rssi = 0;  // dBm
  bool transmitterOn = false;
  int batteryGauge = 0;     // percent
  int batteryLifetime = 0;  // minutes
};

// How a valid set-frequency message is answered. Real receivers tune; the other
// answers stand in for broken ones. An invalid frequency always gets the 416 error.
enum class SscFrequencyAnswer {
  tune,               // stores the value and reports it
  refuseWithoutCode,  // an error report that carries no 3-digit code
  tuneOneStepBelow,   // tunes 25 kHz below the request and reports that
};

struct SscReceiver {
  std::string product;
  std::string name;
  int64_t lowKHz = 0;  // the tuning range
  int64_t highKHz = 0;
  std::vector<SscChannel> channels;  // rx1 first
  SscFrequencyAnswer frequencyAnswer = SscFrequencyAnswer::tune;
  bool ignoresSets = false;                   // takes sets of frequency and name in silence
  std::optional<std::string> nameReplacement;  // stores and reports this name instead of the one set
};

constexpr int64_t sscStepKHz = 25;
constexpr std::size_t sscNameLength = 8;

// An EW-DX in its band, every channel tuned, named and with a transmitter on.
SscReceiver emulatedSsc(int channels, const std::string& name);

// The reply to one datagram; none when there is nothing to say.
std::optional<std::string> answerSsc(SscReceiver& receiver, std::string_view datagram);

}  // namespace lintera::sim
