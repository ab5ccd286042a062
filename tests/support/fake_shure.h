#pragma once
// A Shure receiver on loopback for the integration tests: the emulator's receiver
// on an event loop of its own, which records every command frame it receives and
// can be told to misbehave. Every public call may come from the test's thread.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "receptor_sim/loop_thread.h"
#include "receptor_sim/shure_server.h"

namespace lintera::testing {

// An SLX-D without channels that names the antenna of its RSSI and reports only the
// frequency when tuned; the test adds the channels it needs.
sim::ShureReceiver scriptedShure(std::string model, std::string deviceId, std::string band, std::string firmware);

// One frame per write with a short pause after each, so that separate writes tend to
// arrive in separate reads; meter frames every 50 ms, so that tests need not wait a
// second for them.
extern const sim::ShureServerOptions scriptedDelivery;

class FakeShure {
 public:
  explicit FakeShure(sim::ShureReceiver receiver, sim::ShureServerOptions options = scriptedDelivery,
                     boost::asio::ip::tcp::endpoint where = {boost::asio::ip::address_v4::loopback(), 0},
                     sim::Faults faults = {});
  ~FakeShure();
  FakeShure(const FakeShure&) = delete;
  FakeShure& operator=(const FakeShure&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>", as the user types it and as the program names the receiver.
  const std::string& address() const { return address_; }

  void answerFrequencyWith(sim::FrequencyAnswer answer, sim::TuningReport report = sim::TuningReport::frequencyOnly);
  void answerNamesWith(sim::NameAnswer answer);
  void deliver(sim::Delivery delivery);
  // «GET 0 ALL» answered with «REP ERR»: channels can then only be had one by one.
  void refuseFullQuery(bool refuse);
  // Accepts connections and reads commands, but never sends a byte.
  void keepSilent(bool silent);
  // Each command read from now on takes this long, the next one read only once it is answered.
  void processEachCommandIn(std::chrono::milliseconds processing);

  void dropConnections();
  // New connections are refused until listenAgain; open ones stay.
  void stopListening();
  // Accepts again on the same port.
  void listenAgain();

  // Every command frame received, byte for byte from "<" to ">", in arrival order.
  std::vector<std::string> commands() const;
  std::ptrdiff_t timesReceived(const std::string& command) const;
  // Everything received, all connections one after the other.
  std::string receivedBytes() const;
  int connectionsAccepted() const;
  int openConnections() const;
  // «< REP ERR >» answers sent so far.
  int refusals() const;

  // Runs the function on the loop with the receiver's server, and gives its result.
  template <typename Function>
  auto onServer(Function function) {
    return loop_.run([&] { return function(*server_); });
  }

 private:
  template <typename Change>
  void changeFaults(Change change);

  mutable sim::LoopThread loop_;
  std::unique_ptr<sim::ShureServer> server_;
  int port_ = 0;
  std::string address_;
  // Used only on the loop.
  std::vector<std::string> commands_;
  std::string receivedBytes_;
};

// A receiver on port 2202 of that loopback address (on Linux every address of 127.0.0.0/8
// is local), for a scan to find; none when the port is taken there.
std::unique_ptr<FakeShure> fakeShureOnPort2202(const std::string& address, sim::ShureReceiver receiver,
                                               sim::Faults faults = {});

}  // namespace lintera::testing
