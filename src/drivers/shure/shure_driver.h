#pragma once
// The driver of a Shure receiver: one TCP connection with command strings,
// connected again after every loss for as long as the receiver is registered.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "core/timed.h"
#include "core/wait_group.h"
#include "drivers/waiter_list.h"
#include "registry/driver.h"

namespace lintera {

struct ShureTiming {
  Duration connectTimeout = std::chrono::seconds(3);
  Duration retryAfterFailedConnect = std::chrono::seconds(4);
  Duration retryAfterLoss = std::chrono::seconds(3);
  Duration frameDeadline = std::chrono::seconds(30);
  Duration writeDeadline = std::chrono::seconds(2);
  Duration channelSetupDelay = std::chrono::milliseconds(2500);
  Duration meterRateDelay = std::chrono::milliseconds(800);
  Duration batteryPoll = std::chrono::seconds(10);
  Duration frequencyConfirmation = std::chrono::seconds(4);
  Duration nameConfirmation = std::chrono::seconds(3);
};

class shureDrv : public Driver, public std::enable_shared_from_this<shureDrv> {
 public:
  shureDrv(boost::asio::any_io_executor executor, ShureTiming timing);

  boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) override;
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) override;
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device> dev, int ch, std::string name) override;

  // Writes one command string whole to the current connection.
  boost::asio::awaitable<Error> send(std::string text);

 private:
  void resolve(int ch, const std::string& key, const std::string& value);
  // Sends one set command and waits for its report; none after the time-out.
  boost::asio::awaitable<std::pair<Error, std::optional<std::string>>> command(int ch, const char* key,
                                                                               std::string text, Duration limit);

  boost::asio::awaitable<void> readFrames(std::shared_ptr<Device> dev, boost::asio::ip::tcp::socket& socket);
  boost::asio::awaitable<void> setUpChannels(std::shared_ptr<Device> dev);
  boost::asio::awaitable<void> pollBatteries(std::shared_ptr<Device> dev, std::shared_ptr<StopSignal> ended);

  boost::asio::any_io_executor executor_;
  ShureTiming timing_;
  std::shared_ptr<boost::asio::ip::tcp::socket> conn_;
  WaiterList<std::string> waiters_;  // the reported value, or "ERR"
  Semaphore writeTurn_;  // one command string on the wire at a time
};

}  // namespace lintera
