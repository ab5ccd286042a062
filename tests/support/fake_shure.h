#pragma once
// A Shure receiver on 127.0.0.1 for the integration tests: it answers the
// program's command strings from a scripted state, records what it receives,
// and can be told to misbehave. It runs its own event loop on its own thread;
// every public call may come from the test's thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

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
  echo,               // tunes and reports f
  otherFrequency,     // stays where it was and reports that frequency
  refusal,            // «REP ERR»
  none,               // says nothing
  connectionDrop,     // closes the connection
  groupChannelFirst,  // tunes, reports «GROUP_CHANNEL {--,--}» first, then f
};

// How the receiver answers «SET n CHAN_NAME {name}».
enum class NameAnswer { echo, refusal, none };

// How the receiver's frames reach the wire.
enum class Delivery {
  framePerWrite,   // one write per frame, each followed by a line end
  answerPerWrite,  // all frames of one answer in one write, no line ends
  splitFrames,     // every frame in two writes, cut in its middle, no line ends
};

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
  struct Connection;
  struct Answer {
    std::vector<std::string> frames;
    bool dropConnection = false;
  };

  Answer answer(const std::vector<std::string>& words, std::set<int>& metered);
  Answer answerGet(int ch, const std::string& property) const;
  Answer answerSet(int ch, const std::string& property, const std::vector<std::string>& words, std::set<int>& metered);
  // A channel's properties as «GET n ALL» reports them, in that order, with their values as sent.
  std::vector<std::pair<std::string, std::string>> channelProperties(int ch) const;
  std::string sample(int ch) const;

  void openAcceptor();
  boost::asio::awaitable<void> accept(std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor);
  boost::asio::awaitable<void> session(std::shared_ptr<Connection> connection);
  boost::asio::awaitable<void> meter(std::shared_ptr<Connection> connection);
  void send(const std::shared_ptr<Connection>& connection, const std::vector<std::string>& frames);
  boost::asio::awaitable<void> write(std::shared_ptr<Connection> connection);
  void close(const std::shared_ptr<Connection>& connection);
  template <typename Function>
  void onLoop(Function function);

  boost::asio::io_context io_;
  // Keeps the loop running while nothing listens and no connection is open.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning_;
  int port_ = 0;
  // Used only on the fake's own thread.
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::unique_ptr<boost::asio::ip::tcp::socket> portHolder_;
  std::set<std::shared_ptr<Connection>> connections_;

  mutable std::mutex mutex_;  // guards everything below
  FakeShureReceiver receiver_;
  FrequencyAnswer frequencyAnswer_ = FrequencyAnswer::echo;
  NameAnswer nameAnswer_ = NameAnswer::echo;
  Delivery delivery_ = Delivery::framePerWrite;
  bool refuseFullQuery_ = false;
  bool silent_ = false;
  std::vector<std::string> commands_;
  std::string receivedBytes_;
  int accepted_ = 0;
  int open_ = 0;

  std::thread thread_;
};

}  // namespace lintera::testing
