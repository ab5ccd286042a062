#pragma once
// A Shure receiver on 127.0.0.1 for the integration tests: it answers the
// program's command strings from a scripted state, records what it receives,
// and can be told to misbehave. It is the emulator's receiver on an event loop
// of its own; every public call may come from the test's thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "receptor_sim/loop_thread.h"
#include "receptor_sim/shure_server.h"

namespace lintera::testing {

struct FakeShureChannel {
  std::string name;
  int64_t freqKHz = 0;
  std::string groupChannel;  // "1,01"
  std::string txModel;       // "UNKNOWN" when no transmitter is linked
  int battBars = 255;        // 255: not known
  int battMinutes = 65535;   // 65535: not known
  int antenna = 1;           // RSSI is reported for one antenna: «REP 1 RSSI 1 083»
  int rssi = 0;              // the receiver's own number: dBm plus 120
  int audio = 0;             // first value of a SAMPLE frame: dB plus 120
};

struct FakeShureReceiver {
  std::string model;
  std::string deviceId;
  std::string band;
  std::string firmware;
  std::map<int, FakeShureChannel> channels;
};

// How the receiver answers «SET n FREQUENCY f».
enum class FrequencyAnswer {
  echo,               // tunes and reports f (off the 25 kHz step: «REP ERR», as from any receiver)
  otherFrequency,     // stays where it was and reports that frequency
  refusal,            // «REP ERR»
  none,               // says nothing
  connectionDrop,     // closes the connection
  groupChannelFirst,  // tunes, reports «GROUP_CHANNEL {--,--}» first, then f
};

// How the receiver answers «SET n CHAN_NAME {name}».
enum class NameAnswer { echo, refusal, none };

// How the receiver's frames reach the wire: framePerWrite, answerPerWrite or splitFrames.
using Delivery = sim::Delivery;

class FakeShure {
 public:
  explicit FakeShure(FakeShureReceiver receiver);
  ~FakeShure();
  FakeShure(const FakeShure&) = delete;
  FakeShure& operator=(const FakeShure&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>", as the user types it and as the program names the receiver.
  std::string address() const;

  void answerFrequencyWith(FrequencyAnswer answer);
  void answerNamesWith(NameAnswer answer);
  void deliver(Delivery delivery);
  // «GET 0 ALL» answered with «REP ERR»: channels can then only be had one by one.
  void refuseFullQuery(bool refuse);
  // Accepts connections and reads commands, but never sends a byte.
  void keepSilent(bool silent);

  void dropConnections();
  // New connections are refused until listenAgain; open ones stay.
  void stopListening();
  // Accepts again on the same port.
  void listenAgain();

  // Every command frame received, byte for byte from "<" to ">", in arrival order.
  std::vector<std::string> commands() const;
  // Everything received, all connections one after the other.
  std::string receivedBytes() const;
  int connectionsAccepted() const;
  int openConnections() const;

 private:
  mutable sim::LoopThread loop_;
  std::unique_ptr<sim::ShureServer> server_;
  int port_ = 0;
  // Used only on the loop.
  std::vector<std::string> commands_;
  std::string receivedBytes_;
};

}  // namespace lintera::testing
