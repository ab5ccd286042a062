#pragma once
// The driver of a Sennheiser EW-DX receiver: SSC JSON over UDP, polled every second, its
// RF levels also subscribed, marked silent when it stops answering. Its socket is not
// connected: each datagram takes the route of its moment, so the receiver is reached
// again through whichever network leads to it now, and answers are taken by sender.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/timed.h"
#include "drivers/sennheiser/late_answers.h"
#include "drivers/sennheiser/replies.h"
#include "drivers/waiter_list.h"
#include "protocol/ssc/family.h"
#include "registry/driver.h"

namespace lintera {

class Traffic;

struct SscTiming {
  Duration tick = std::chrono::seconds(1);
  Duration silenceLimit = std::chrono::seconds(6);
  Duration readErrorPause = std::chrono::milliseconds(500);
  Duration confirmation = std::chrono::seconds(3);
  Duration lookupTimeout = std::chrono::seconds(3);
  // How long after it was sent the answer of a change that was not confirmed in time may still come.
  Duration lateAnswerLimit = std::chrono::seconds(10);
  // Asked for in whole seconds; renewed once half of it has passed, or at once when the receiver
  // ends it.
  std::chrono::seconds meterSubscriptionLifetime = std::chrono::seconds(10);
  // The time stamps shown to the user; liveness and deadlines never read it.
  WallClock wallClock = nowMs;
};

class sscDrv : public Driver, public std::enable_shared_from_this<sscDrv>, private ssc::ReplySink {
 public:
  sscDrv(boost::asio::any_io_executor executor, SscTiming timing);

  boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) override;
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) override;
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device> dev, int ch, std::string name) override;
  void wake() override;

  // Writes one message as one datagram.
  boost::asio::awaitable<Error> send(std::string message);

 private:
  // What a set operation receives: the reported value, or the refusal's text.
  struct sscOutcome {
    nlohmann::json value;
    std::optional<std::string> refusal;
  };
  // What a pending set operation waits for, and what it has seen meanwhile.
  struct sscAwaited {
    nlohmann::json asked;   // kHz, or the cleaned name
    nlohmann::json before;  // the channel's value when the change was sent; null when unknown
    std::optional<int64_t> xid;
    int64_t sentMs = 0;  // steady clock
    // The last value reported that is neither the one asked nor the one before: where the receiver went.
    std::optional<nlohmann::json> lastSeen;
  };
  struct sscCommandEnd {
    Error failed;                       // the send failed
    std::optional<sscOutcome> outcome;  // none: the time ran out
    std::optional<nlohmann::json> lastSeen;
  };

  void resolve(int ch, const std::string& key, const nlohmann::json& value, std::optional<int64_t> xid) override;
  void resolveErr(const nlohmann::json& value, std::optional<int64_t> xid) override;
  void tuningRange(int ch, const ssc::TuningRange& range) override;

  void openSocket(const std::shared_ptr<Device>& dev);
  void closeSocket();
  boost::asio::awaitable<void> readLoop(std::shared_ptr<Device> dev,
                                        std::shared_ptr<boost::asio::ip::udp::socket> socket);
  boost::asio::awaitable<void> poll(std::shared_ptr<Device> dev);
  boost::asio::awaitable<void> queryAll(const Device& dev);
  boost::asio::awaitable<void> queryChannels(const Device& dev);
  boost::asio::awaitable<void> lookUpAgain(Device& dev);
  const ssc::Family* family(const Device& dev) const;
  boost::asio::awaitable<void> pollTick(Device& dev, int64_t tick);
  boost::asio::awaitable<void> pollChannel(const ssc::Family& family, int ch, bool askAll);
  boost::asio::awaitable<void> subscribeMeters(const ssc::Family& family, const std::vector<int>& channels);
  void markSilence(Device& dev);
  bool changeWaits(int ch) const;
  std::optional<int64_t> nextXid();
  boost::asio::awaitable<sscCommandEnd> command(int ch, std::string key, sscAwaited awaited, std::string message);

  boost::asio::any_io_executor executor_;
  SscTiming timing_;
  boost::asio::ip::udp::endpoint receiver_;
  // Open while it serves; a new one is opened when it could not be, and after a silence.
  std::shared_ptr<boost::asio::ip::udp::socket> conn_;
  boost::asio::steady_timer ticker_;
  bool woken_ = false;
  WaiterList<sscOutcome, sscAwaited> waiters_;
  int64_t lastXid_ = 0;
  bool xidRefused_ = false;  // the receiver refuses osc.xid: sets go out without it
  int64_t startedMs_ = 0;
  ssc::LateAnswers late_;
  // Channels whose meters the receiver does not give to a GET: they come by subscription only.
  std::set<int> meterGetRefused_;
  // The subscription of every channel's meter: when it was asked for (steady clock) and for which.
  std::optional<int64_t> subscribedMs_;
  std::vector<int> subscribedChannels_;
  // The family that answered the channel question of a product the family table does not know.
  const ssc::Family* answeredFamily_ = nullptr;
  // A host name is looked up again after a silence: its address may have changed (DHCP).
  bool lookUpAgain_ = false;
  // Whether the transmitters were asked since the receiver was last heard after a silence.
  bool transmittersAsked_ = false;
  // What each channel tunes to, where the receiver tells it: a refusal names it.
  std::map<int, ssc::TuningRange> tuningRanges_;
  std::shared_ptr<Traffic> traffic_;  // the receiver's, from the start of run
};

}  // namespace lintera
