#pragma once
// A Sennheiser EW-DX receiver's state and its answers to SSC messages, without
// I/O: one datagram in, at most one datagram out, and the subscriptions that the
// datagram asks for or cancels.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lintera::sim {

struct SscChannel {
  int64_t frequencyKHz = 0;
  std::string name;
  double rssi = 0;             // dBm
  bool transmitterOn = false;  // linked: its mates/txN fields answer, else 424
  int batteryGauge = 0;        // percent
  int batteryLifetime = 0;     // minutes
  int rsqi = 100;              // signal quality, percent
  int divi = 1;                // the antenna in use
  double af = -30;             // audio level, dBFS
  std::string transmitterType = "SKM";
  std::string batteryType = "Battery";
  int bank = 1;  // Digital 6000: the bank and channel it is tuned to
  int bankChannel = 1;
};

// How a valid set-frequency message is answered. Real receivers tune; the other
// answers stand in for broken ones. An invalid frequency always gets the 406 error.
enum class SscFrequencyAnswer {
  tune,               // stores the value and reports it
  refuseWithoutCode,  // an error report that carries no code
  tuneOneStepBelow,   // tunes 25 kHz below the request and reports that
};

// The SSC products emulated: each answers its own paths.
enum class SscKind {
  ewdx,         // rxN/frequency, m/rxN/..., mates/txN/...
  digital6000,  // rxN/carrier, rxN/skx/battery, rxN/active_warnings, the packed "mm" meters, osc/limits
  charger,      // a Digital 6000 charger (L6000): its identity and name, no receive channel
};

struct SscReceiver {
  SscKind kind = SscKind::ewdx;
  std::string product;
  std::string name;
  int64_t lowKHz = 0;  // the tuning range
  int64_t highKHz = 0;
  std::vector<SscChannel> channels;  // rx1 first
  SscFrequencyAnswer frequencyAnswer = SscFrequencyAnswer::tune;
  bool ignoresSets = false;                    // takes sets of frequency and name in silence
  std::optional<std::string> nameReplacement;  // stores and reports this name instead of the one set
  bool echoesXid = true;                       // answers carry the request's osc.xid
  bool metersBySubscriptionOnly = false;       // a GET under m is refused; subscriptions still notify
  std::string serial = "1234567890";
  std::string version = "3.6.0";
  // Every slowSetEvery-th message that sets something is answered slowSet late, as a retune that
  // takes its time now and then; 0: none.
  int slowSetEvery = 0;
  std::chrono::milliseconds slowSet{0};
  int setsAnswered = 0;
};

constexpr int64_t sscStepKHz = 25;
constexpr std::size_t sscNameLength = 8;
// A subscription without a lifetime lasts this long.
constexpr std::chrono::seconds sscDefaultLifetime{10};
// A transmitter reports LowBattery below this gauge.
constexpr int sscLowBatteryGauge = 20;

// One object of osc.state.subscribe: the paths it names (null at each leaf, or at a node for
// everything below it) and its "#" parameters as the receiver took them.
struct SscSubscription {
  nlohmann::json paths;
  std::chrono::seconds lifetime = sscDefaultLifetime;
  std::chrono::milliseconds min{0};  // no two notifications closer than this
  std::chrono::milliseconds max{0};  // a notification at least this often even without a change; 0: never
  bool cancel = false;               // ends the sender's subscription of the same paths
};

struct SscReply {
  std::optional<std::string> text;  // none: nothing to answer
  std::vector<SscSubscription> subscriptions;
  std::chrono::milliseconds lateBy{0};  // the answer leaves this much later than the others would
};

// An EW-DX in its band, every channel tuned, named and with a transmitter on.
SscReceiver emulatedSsc(int channels, const std::string& name);
// A Digital 6000 product: "EM6000" or "EM6000-Dante" (two channels, each tuned, named and with a
// transmitter on), or "L6000" (a charger).
SscReceiver emulatedDigital6000(const std::string& product, const std::string& name);

SscReply respondSsc(SscReceiver& receiver, std::string_view datagram);
// The text of respondSsc.
std::optional<std::string> answerSsc(SscReceiver& receiver, std::string_view datagram);

// The values now at the paths (as in a subscription), leaving out those the receiver cannot give
// (a transmitter not linked): what a notification carries. An empty object when none is there.
nlohmann::json valuesAt(const SscReceiver& receiver, const nlohmann::json& paths);

// The error that ends a subscription of these paths: 310 "subscription terminates" at each of them.
std::string subscriptionEnd(const nlohmann::json& paths);

}  // namespace lintera::sim
