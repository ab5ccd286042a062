#pragma once
// The driver of a Shure receiver: one TCP connection with command strings,
// connected again after every loss for as long as the receiver is registered.
// Each family is asked only what it has (protocol/shure/family.h), and every
// answer is matched to its own command (drivers/shure/in_flight.h).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/clock.h"
#include "core/stop_signal.h"
#include "core/timed.h"
#include "core/wait_group.h"
#include "drivers/shure/in_flight.h"
#include "drivers/waiter_list.h"
#include "protocol/shure/family.h"
#include "protocol/shure/framing.h"
#include "registry/driver.h"

namespace lintera {

struct ShureTiming {
  Duration connectTimeout = std::chrono::seconds(3);
  Duration retryAfterFailedConnect = std::chrono::seconds(4);
  Duration retryAfterLoss = std::chrono::seconds(3);
  // The connection is lost when the receiver has said nothing this long: a receiver not metered
  // yet speaks at least at every poll, one that sends meter frames (or took its meter rate) every
  // second, and one that never spoke at all is taken for a port that accepts and ignores every
  // command. A family never metered answers every poll: two and a half polls missed are enough.
  Duration frameDeadline = std::chrono::seconds(30);
  Duration meteredFrameDeadline = std::chrono::seconds(5);
  Duration firstFrameDeadline = std::chrono::seconds(10);
  Duration neverMeteredFrameDeadline = std::chrono::seconds(25);  // two and a half battery polls
  // A deadline seen passed this late means the loop itself was held up (the computer slept, the
  // process was paused), not the receiver.
  Duration heldUpAfter = std::chrono::seconds(2);
  Duration writeDeadline = std::chrono::seconds(2);
  Duration channelSetupDelay = std::chrono::milliseconds(2500);
  Duration meterRateDelay = std::chrono::milliseconds(800);
  Duration batteryPoll = std::chrono::seconds(10);
  Duration frequencyConfirmation = std::chrono::seconds(4);
  Duration nameConfirmation = std::chrono::seconds(3);
  // A query still unanswered after this no longer holds up the answers of the commands behind it.
  Duration answerLimit = std::chrono::seconds(10);
  // The time stamps shown (LastSeen, Updated); no judgement of the driver reads it.
  WallClock wallClock = nowMs;
};

class Traffic;

class shureDrv : public Driver, public std::enable_shared_from_this<shureDrv> {
 public:
  shureDrv(boost::asio::any_io_executor executor, ShureTiming timing);

  boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) override;
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) override;
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device> dev, int ch, std::string name) override;
  void wake() override;
  void takeOver(std::shared_ptr<HandedConnection> opened) override;

 private:
  // What one connection cycle knows; the tasks beside it hold it as long as they run.
  struct Connection {
    explicit Connection(boost::asio::any_io_executor executor) : socket(executor), ended(executor) {}
    boost::asio::ip::tcp::socket socket;
    StopSignal ended;
    shure::FrameScanner scanner;
    shure::InFlight inFlight;
    const shure::Family* recognised = nullptr;  // known by its words when MODEL said nothing useful
    std::set<int> named, tuned;                 // channels whose name and frequency came on this connection
    std::set<int> reported;                     // channels that replied on this connection
    std::set<int> metered;                      // channels whose metering this connection switched on
    bool metering = false;                      // channels that appear from now on are metered at once
    bool heard = false;                         // the receiver has said something on this connection
    bool meterFrames = false;        // ... and sends meter frames every second: one came, or it took a meter rate
    bool linkStatusRefused = false;  // the slots' LINK_STATUS is not asked again
    std::chrono::steady_clock::time_point frameDue;  // the connection is lost when no frame has come by then
  };
  using Asked = std::pair<Error, std::optional<shure::Settled>>;

  const shure::Family& familyOf(const Device& dev, const Connection& connection) const;
  int channelsOf(const Device& dev, const Connection& connection) const;
  Duration silenceLimit(const Device& dev, const Connection& connection) const;
  // The connection a probe handed over, ready to go on with; none when there is none.
  std::shared_ptr<Connection> handedConnection(std::string& alreadyRead);
  // What a receiver that cannot be reached shows: the setup hint until it has been heard in
  // this run, then since when it is silent.
  static std::string silenceText(const Device& dev, std::string_view hintWhenNeverHeard);
  // Waits for the pause, a wake() or the stop signal (true).
  boost::asio::awaitable<bool> pauseBeforeRetry(StopSignal& stop, Duration pause);

  // Writes one command string whole, its commands registered in flight first; registered gets
  // the first one's id. One string reaches the receiver whole before or after another.
  boost::asio::awaitable<Error> sendOn(std::shared_ptr<Connection> connection, std::string text, Duration limit,
                                       std::function<void(uint64_t)> registered);
  // Sends one command and waits for its own answer, at most the limit after the send.
  boost::asio::awaitable<Asked> ask(std::shared_ptr<Connection> connection, std::string text, Duration limit);
  void deliver(const std::vector<shure::Settled>& settled);

  // Reads until the connection fails; what was read before it was handed over comes first.
  boost::asio::awaitable<void> readFrames(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection,
                                          std::string alreadyRead);
  // Handles every whole frame of the bytes; false when a frame grows too large.
  bool takeIn(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection,
              std::string_view bytes);
  boost::asio::awaitable<void> watchSilence(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection);
  void heard(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection, int ch,
             const std::string& key, const std::string& value);
  boost::asio::awaitable<void> setUp(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection);
  void meter(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection, int ch);
  boost::asio::awaitable<void> poll(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection);
  boost::asio::awaitable<void> switchMetersOff(std::shared_ptr<Connection> connection);

  boost::asio::any_io_executor executor_;
  ShureTiming timing_;
  std::shared_ptr<Connection> conn_;
  WaiterList<shure::Settled> waiters_;  // keyed by the command's id
  Semaphore writeTurn_;                 // one command string on the wire at a time
  boost::asio::steady_timer retryPause_;
  bool woken_ = false;  // a wake() came while no pause was running
  std::shared_ptr<HandedConnection> handed_;
  std::shared_ptr<Traffic> traffic_;  // the receiver's, from the start of run
};

}  // namespace lintera
