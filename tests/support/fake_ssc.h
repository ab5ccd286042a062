#pragma once
// A two-channel Sennheiser EW-DX receiver on a loopback UDP port: the emulator's
// receiver, which answers SSC queries and set messages in the receiver's JSON
// shape; it can be told to misbehave, and records every datagram it receives.
// Its controls are safe from any thread.
//
// Until a test changes it, it reports product "EWDX2CHD", device name "PALCO",
// rx1 at 548000 kHz named "VOX 1" with RSSI -62.5, rx2 at 600000 kHz named "VOX 2"
// with RSSI -71, transmitter tx1 on (gauge 80, lifetime 315) and tx2 off.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receptor_sim/loop_thread.h"
#include "receptor_sim/ssc_receiver.h"
#include "receptor_sim/ssc_server.h"

namespace lintera::testing {

class FakeSsc {
 public:
  // What the receiver sends instead of every answer.
  enum class Junk {
    none,
    jsonArray,
    jsonString,
    oversized,  // a 9000-byte JSON object, longer than the program's read buffer
    notJson,    // a JSON object followed by bytes that are no JSON
    error,      // an SSC error reply, which names no product
  };

  FakeSsc();
  // Another SSC product of the emulator's (a Digital 6000, its charger), on loopback or at that
  // address. Throws boost::system::system_error when the address cannot be had.
  explicit FakeSsc(sim::SscReceiver receiver,
                   const boost::asio::ip::udp::endpoint& where = {boost::asio::ip::address_v4::loopback(), 0});
  ~FakeSsc();
  FakeSsc(const FakeSsc&) = delete;
  FakeSsc& operator=(const FakeSsc&) = delete;

  int port() const { return port_; }
  // The address as the user types it into the control app.
  std::string address() const;

  void setSilent(bool silent);
  void setJunk(Junk junk);
  void setFrequencyAnswer(sim::SscFrequencyAnswer answer);
  // Sets of frequency and name are taken in silence, without any answer.
  void setIgnoresSets(bool ignores);
  // A set name is stored and reported as this name instead of the one sent.
  void setNameReplacement(std::optional<std::string> name);
  // Every answer and push leaves this late, in order.
  void setLatency(std::chrono::milliseconds latency);
  // Every Nth message that sets something is answered this late, the answers after it behind it; 0: none.
  void setSlowSets(int every, std::chrono::milliseconds late);
  // Whether answers carry the request's osc.xid (they do until told otherwise).
  void setEchoesXid(bool echoes);
  // A GET of a meter is refused (403); subscriptions still push it.
  void setMetersBySubscriptionOnly(bool only);
  void setRssi(int ch, double dBm);
  // Notifications of subscriptions so far, their ends included.
  std::size_t notificationsSent();
  // Ends every subscription now with error 310, as the end of a lifetime does.
  void endSubscriptions();
  // A transmitter switched on reports gauge 45 and lifetime 170.
  void setTransmitterOn(int ch, bool on);
  // A transmitter's battery at that gauge and lifetime (it warns LowBattery below 20 %).
  void setBattery(int ch, int gauge, int lifetime);

  std::vector<std::string> received() const;
  std::size_t receivedCount() const;

 private:
  sim::SscReply answerTo(std::string_view datagram);
  nlohmann::json valuesNow(const nlohmann::json& paths);

  mutable std::mutex mutex_;  // guards everything below, which the loop reads
  std::vector<std::string> received_;
  bool silent_ = false;
  Junk junk_ = Junk::none;
  sim::SscReceiver receiver_;

  sim::LoopThread loop_;
  std::unique_ptr<sim::SscServer> server_;
  int port_ = 0;
};

// A receiver on UDP port 45 of that loopback address; null when the port cannot be had there.
std::unique_ptr<FakeSsc> fakeSscOnPort45(const std::string& address, sim::SscReceiver receiver);

}  // namespace lintera::testing
