#pragma once
// A Shure receiver on a TCP address: it accepts any number of connections, answers
// each command frame from its ShureReceiver, sends meter frames at the rate each
// connection asked for, reports every change to every connection, and misbehaves
// as its Faults say. Used only on its executor's thread; destroy it after that
// executor's loop has stopped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "receptor_sim/faults.h"
#include "receptor_sim/shure_receiver.h"

namespace lintera::sim {

// How frames reach the wire.
enum class Delivery {
  framePerWrite,   // one write per frame, each followed by a line end
  answerPerWrite,  // all frames of one answer in one write, no line ends
  splitFrames,     // every frame in two writes, cut in its middle, no line ends
};

struct ShureServerOptions {
  Delivery delivery = Delivery::answerPerWrite;
  // A pause after every write, so that separate writes tend to arrive in separate reads.
  std::chrono::milliseconds pauseAfterWrite{0};
  // Meter frames this often whatever rate was asked for; 0: at the rate asked.
  std::chrono::milliseconds fixedMeterInterval{0};
  // A change of its own (battery, mute button, transmitter off or on) reported this often; 0: never.
  std::chrono::milliseconds pushEvery{0};
  // A channel retuned at the front panel this often, one after the other; 0: never.
  std::chrono::milliseconds frontPanelEvery{0};
  // Connections it serves at once; 0: any number. A closed one keeps its slot for slotHold.
  int slots = 0;
  std::chrono::milliseconds slotHold{500};
};

struct ShureHooks {
  std::function<void(std::string_view bytes)> received;   // everything received, as it comes
  std::function<void(const std::string& frame)> command;  // each command frame, from "<" to ">"
};

class ShureServer {
 public:
  // Binds the address (port 0: any free port) and listens, or holds the port
  // refusing when the faults say so. Throws boost::system::system_error when the
  // address cannot be had.
  ShureServer(const boost::asio::any_io_executor& executor, const boost::asio::ip::tcp::endpoint& endpoint,
              ShureReceiver receiver, ShureServerOptions options = {}, ShureHooks hooks = {}, Faults faults = {});
  ShureServer(const ShureServer&) = delete;
  ShureServer& operator=(const ShureServer&) = delete;
  ~ShureServer();

  const boost::asio::ip::tcp::endpoint& endpoint() const { return endpoint_; }
  ShureReceiver& receiver() { return receiver_; }

  const Faults& faults() const { return faults_; }
  void setFaults(const Faults& faults);
  void setDelivery(Delivery delivery) { options_.delivery = delivery; }

  void dropConnections();
  int connectionsAccepted() const { return accepted_; }
  int openConnections() const { return static_cast<int>(connections_.size()); }
  // «< REP ERR >» answers sent so far, on every connection.
  int refusalsSent() const { return refusals_; }
  // Levels that the next meter frames and reports carry.
  void setLevels(int ch, int rfDbm, int audioDbfs);
  // A transmitter paired into the channel (an empty model empties it), reported to every connection.
  void pairTransmitter(int ch, const std::string& model);
  // The channel's transmitter switched off or on, reported to every connection.
  void switchTransmitter(int ch, bool on);
  // The channel retuned at the receiver's front panel, reported to every connection.
  void tuneAtFrontPanel(int ch, int64_t kHz);
  // The channel's battery down to that many bars and minutes, reported to every connection.
  void drainBattery(int ch, int bars, int minutes);

 private:
  struct Connection;

  void listen();
  void holdPortRefusing();
  boost::asio::awaitable<void> accept(std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor);
  boost::asio::awaitable<void> session(std::shared_ptr<Connection> connection);
  void handle(const std::shared_ptr<Connection>& connection, const std::vector<std::string>& words);
  boost::asio::awaitable<void> meter(std::shared_ptr<Connection> connection);
  std::chrono::milliseconds meterInterval(int rateMs) const;
  // Whether meter frames have stopped for good (metersStopAfter); the first call starts the count.
  bool meteringLockedUp(std::chrono::steady_clock::time_point now);
  void send(const std::shared_ptr<Connection>& connection, const std::vector<std::string>& frames);
  void sendToEveryone(const std::vector<std::string>& frames);
  boost::asio::awaitable<void> write(std::shared_ptr<Connection> connection);
  void close(const std::shared_ptr<Connection>& connection);
  boost::asio::awaitable<void> dropPeriodically(uint64_t generation);
  boost::asio::awaitable<void> pushPeriodically();
  boost::asio::awaitable<void> retunePeriodically();
  bool slotFree() const;

  boost::asio::any_io_executor executor_;
  boost::asio::ip::tcp::endpoint endpoint_;
  ShureReceiver receiver_;
  ShureServerOptions options_;
  ShureHooks hooks_;
  Faults faults_;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  // Bound but not listening while connections are refused: no other program can take the port meanwhile.
  std::unique_ptr<boost::asio::ip::tcp::socket> portHolder_;
  std::set<std::shared_ptr<Connection>> connections_;
  int accepted_ = 0;
  int refusals_ = 0;
  std::vector<std::chrono::steady_clock::time_point> slotsHeldUntil_;  // of connections closed lately
  boost::asio::steady_timer pushTimer_;
  boost::asio::steady_timer frontPanelTimer_;
  boost::asio::steady_timer dropTimer_;
  uint64_t dropGeneration_ = 0;
  std::optional<std::chrono::steady_clock::time_point> firstMeterFrame_;
};

}  // namespace lintera::sim
