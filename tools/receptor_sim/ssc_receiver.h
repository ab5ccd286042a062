#pragma once
// A Sennheiser EW-DX receiver's state and its answers to SSC messages, without
// I/O: one datagram in, at most one datagram out, and the meter subscriptions
// that the datagram asks for.

#include <chrono>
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
// answers stand in for broken ones. An invalid frequency always gets the 406 error.
enum class SscFrequencyAnswer {
  tune,               // stores the value and reports it
  refuseWithoutCode,  // an error report that carries no code
  tuneOneStepBelow,   // tunes 25 kHz below the request and reports that
};

struct SscReceiver {
  std::string product;
  std::string name;
  int64_t lowKHz = 0;  // the tuning range
  int64_t highKHz = 0;
  std::vector<SscChannel> channels;  // rx1 first
  SscFrequencyAnswer frequencyAnswer = SscFrequencyAnswer::tune;
  bool ignoresSets = false;                    // takes sets of frequency and name in silence
  std::optional<std::string> nameReplacement;  // stores and reports this name instead of the one set
  bool echoesXid = true;                       // answers carry the request's osc.xid
  bool metersBySubscriptionOnly = false;       // a GET under m is refused; subscriptions still push
};

constexpr int64_t sscStepKHz = 25;
constexpr std::size_t sscNameLength = 8;
// A subscription without a lifetime lasts this long.
constexpr std::chrono::seconds sscDefaultLifetime{10};

// RF levels of some channels, pushed to a client for a while.
struct SscSubscription {
  std::vector<int> channels;
  std::chrono::seconds lifetime{0};
};

struct SscReply {
  std::optional<std::string> text;  // none: nothing to answer
  std::optional<SscSubscription> subscription;
};

// An EW-DX in its band, every channel tuned, named and with a transmitter on.
SscReceiver emulatedSsc(int channels, const std::string& name);

SscReply respondSsc(SscReceiver& receiver, std::string_view datagram);
// The text of respondSsc.
std::optional<std::string> answerSsc(SscReceiver& receiver, std::string_view datagram);

// The push of a subscription: {"m":{"rxN":{"rssi":...}}} for the channels the receiver has.
std::optional<std::string> meterPush(const SscReceiver& receiver, const std::vector<int>& channels);

}  // namespace lintera::sim
