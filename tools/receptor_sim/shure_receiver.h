#pragma once
// A Shure receiver's state and its answers to command strings, without I/O: what
// the connection code sends back for each command frame it receives.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "receptor_sim/shure_dialect.h"

namespace lintera::sim {

struct ShureChannel {
  std::string name;
  int64_t freqKHz = 0;
  std::string groupChannel;  // "1,01"
  std::string txModel;       // the linked transmitter: the dialect's noTransmitter when none is linked (or paired)
  int battBars = 255;        // 255: not known
  int battMinutes = 65535;   // 65535: not known
  int antenna = 1;           // the antenna with the stronger signal
  int rfDbm = -120;          // RF level of the stronger antenna
  int audioDbfs = -120;      // audio peak level
  bool muted = false;        // the transmitter's mute button
  // Switched off: its battery reads unknown and its meters show no antenna until it is back;
  // the model property says none is there (SLX-D+: the link status of its slot says offline).
  bool transmitterOff = false;
};

// How a receiver answers «SET n FREQUENCY f» and «SET n CHAN_NAME {name}». Real
// receivers tune and store; the other answers stand in for broken ones.
enum class FrequencyAnswer {
  tune,            // tunes and reports f to every connection; «REP ERR» outside the band or off the step
  stay,            // stays where it was and reports that frequency
  refuse,          // «REP ERR»
  ignore,          // says nothing
  dropConnection,  // closes the connection
};
enum class NameAnswer { store, refuse, ignore };

struct ShureReceiver {
  ShureDialect dialect;
  std::string model;
  std::string deviceId;
  std::string band;
  std::string firmware;
  int64_t lowKHz = 0;  // the tuning range
  int64_t highKHz = 0;
  std::map<int, ShureChannel> channels;
  FrequencyAnswer frequencyAnswer = FrequencyAnswer::tune;
  NameAnswer nameAnswer = NameAnswer::store;
  bool refuseFullQuery = false;  // «GET 0 ALL» refused: channels can only be had one by one
  bool refuseModel = false;      // «GET MODEL» refused, as some firmware does
};

constexpr int64_t tuningStepKHz = 25;

// A receiver of the family in its band, every channel tuned, named and with a transmitter on.
// Its model is the family's smallest with at least that many channels (else its largest), and
// it has that model's channels.
ShureReceiver emulatedShure(ShureFamily family, int channels, const std::string& deviceId);

// Milliseconds between meter frames, by channel: one connection's «SET n METER_RATE» requests.
using MeterRates = std::map<int, int>;

struct ShureAnswer {
  std::vector<std::string> toSender;    // whole frames, "< ... >"
  std::vector<std::string> toEveryone;  // reports of a change, for every open connection
  bool dropConnection = false;
};

// The answer to one command frame, given as its words.
ShureAnswer answerCommand(ShureReceiver& receiver, const std::vector<std::string>& words, MeterRates& rates);

// «< REP ERR >»: what a receiver answers to a command it will not carry out.
ShureAnswer refusedAnswer();

// The channel's meter frame in its dialect's layout.
std::string sampleFrame(const ShureReceiver& receiver, int ch);

// A change that happens on the receiver by itself, for every connection: step by step,
// a battery bar less, the mute button pressed or released, the transmitter off or on again.
std::vector<std::string> spontaneousChange(ShureReceiver& receiver, uint64_t step);

// A transmitter paired into the channel (SLX-D+), or the channel emptied with an empty model:
// the reports every connection gets. Its name and frequency are not among them; they are
// answered once asked for.
std::vector<std::string> pairTransmitter(ShureReceiver& receiver, int ch, const std::string& model);

// The channel's transmitter switched off or on again: the reports every connection gets.
std::vector<std::string> switchTransmitter(ShureReceiver& receiver, int ch, bool on);

// The channel tuned from the receiver's front panel (or by another controller), unasked: the
// reports every connection gets.
std::vector<std::string> tuneAtFrontPanel(ShureReceiver& receiver, int ch, int64_t kHz);
// The same, step by step: one channel after the other, a megahertz up each time.
std::vector<std::string> retuneAtFrontPanel(ShureReceiver& receiver, uint64_t step);

// The channel's battery down to that many bars and minutes: the reports every connection gets
// (the sentinels while its transmitter is off).
std::vector<std::string> drainBattery(ShureReceiver& receiver, int ch, int bars, int minutes);

// Whether the frame is the receiver's refusal.
bool isRefusal(const std::string& frame);

}  // namespace lintera::sim
