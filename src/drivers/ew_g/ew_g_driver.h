#pragma once
// The driver of a Sennheiser ew G3/G4 rack: text records over UDP 53212. The receiver answers
// to port 53212 of this computer, which every such driver shares (drivers/shared_udp_port.h);
// it pushes its meters while its push is renewed, and its configuration when asked and when
// it changes. Marked silent when it stops answering.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/clock.h"
#include "core/duration.h"
#include "drivers/ew_g/replies.h"
#include "drivers/shared_udp_port.h"
#include "drivers/waiter_list.h"
#include "registry/driver.h"
#include "registry/traffic.h"

namespace lintera {

struct EwgTiming {
  // How often the driver looks at the receiver: silence, the push, the configuration.
  Duration tick = std::chrono::seconds(1);
  // The push lasts this long unless renewed; it is renewed once half of it has passed.
  std::chrono::seconds pushLifetime = std::chrono::seconds(10);
  // How often the pushed meters come; the receiver takes steps of 100 ms.
  std::chrono::milliseconds meterCycle = std::chrono::milliseconds(1000);
  Duration silenceLimit = std::chrono::seconds(6);
  Duration confirmation = std::chrono::seconds(3);
  // How long after it was sent the answer of a change that was not confirmed in time may still come.
  Duration lateAnswerLimit = std::chrono::seconds(10);
  Duration lookupTimeout = std::chrono::seconds(3);
  // How often the shared port is asked for again while another program holds it.
  Duration portRetry = std::chrono::seconds(2);
  // The time stamps shown to the user; liveness and deadlines never read it.
  WallClock wallClock = nowMs;
};

class EwgDriver : public Driver, public std::enable_shared_from_this<EwgDriver>, private ewg::ReplySink {
 public:
  EwgDriver(boost::asio::any_io_executor executor, EwgTiming timing, std::shared_ptr<SharedUdpPort> port);

  boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) override;
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) override;
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device> dev, int ch, std::string name) override;
  void wake() override;

 private:
  // The receiver's answer to a change: none, or its refusal.
  struct Outcome {
    std::optional<ewg::ReceiverError> refusal;
  };
  struct Awaited {
    std::string asked;                    // the name, or the kHz as text
    std::string before;                   // the channel's value when the change was sent
    int64_t sentMs = 0;                   // steady clock
    std::optional<std::string> lastSeen;  // a value neither asked nor the one before: where it went
  };
  struct LateChange {
    std::string key;
    std::string asked;
    int64_t sentMs = 0;
    bool answered = false;  // its echo came after all
  };
  struct CommandEnd {
    Error failed;
    std::optional<Outcome> outcome;  // none: the time ran out
    std::optional<std::string> lastSeen;
  };

  void seenName(const std::string& name) override;
  void seenFrequency(int64_t kHz) override;
  void refused(const ewg::ReceiverError& error) override;
  void configCount(int count) override;
  void limits(const std::vector<ewg::RfBand>& bands) override;

  boost::asio::awaitable<void> keepInTouch(std::shared_ptr<Device> dev);
  boost::asio::awaitable<void> look(Device& dev);
  void markSilence(Device& dev);
  // Every datagram in and out passes through these two.
  void receive(Device& dev, std::string_view datagram);
  boost::asio::awaitable<Error> send(std::string datagram);
  void settle(const std::string& key, const std::string& value);
  void forgetOldChanges();
  boost::asio::awaitable<CommandEnd> command(const char* key, Awaited awaited, std::string record);
  std::string outOfRange(int64_t kHz) const;

  boost::asio::any_io_executor executor_;
  EwgTiming timing_;
  std::shared_ptr<SharedUdpPort> port_;
  boost::asio::ip::udp::endpoint receiver_;
  boost::asio::steady_timer ticker_;
  int64_t startedMs_ = 0;
  int64_t waitingSinceMs_ = 0;       // when the shared port was last found held by another program
  std::optional<int64_t> pushedMs_;  // when the push was last asked for (steady clock)
  bool configWanted_ = true;         // the configuration is asked for at the next look
  std::optional<int> configCount_;
  std::vector<ewg::RfBand> bands_;
  ewg::TransmitterSigns signs_;
  WaiterList<Outcome, Awaited> waiters_;
  std::deque<LateChange> late_;       // changes whose answer did not come in time, oldest first
  std::shared_ptr<Traffic> traffic_;  // the receiver's, from the start of run
};

}  // namespace lintera
