#pragma once
// The driver of a Sennheiser EW-DX receiver: SSC JSON over one connected UDP socket,
// polled every second, marked silent when it stops answering.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/udp.hpp>
#include <nlohmann/json.hpp>

#include "core/timed.h"
#include "drivers/sennheiser/replies.h"
#include "drivers/waiter_list.h"
#include "registry/driver.h"

namespace lintera {

struct SscTiming {
  Duration tick = std::chrono::seconds(1);
  int64_t silenceLimitMs = 6000;
  Duration readErrorPause = std::chrono::milliseconds(500);
  Duration confirmation = std::chrono::seconds(3);
  Duration lookupTimeout = std::chrono::seconds(3);
};

class sscDrv : public Driver, public std::enable_shared_from_this<sscDrv>, private ssc::ReplySink {
 public:
  sscDrv(boost::asio::any_io_executor executor, SscTiming timing);

  boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) override;
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) override;
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device> dev, int ch, std::string name) override;

  // Writes one message as one datagram.
  boost::asio::awaitable<Error> send(std::string message);

 private:
  // What a set operation receives: the reported value, or the refusal's text.
  struct sscOutcome {
    nlohmann::json value;
    std::optional<std::string> refusal;
  };

  void resolve(int ch, const std::string& key, const nlohmann::json& value) override;
  void resolveErr(const nlohmann::json& value) override;

  boost::asio::awaitable<void> readLoop(std::shared_ptr<Device> dev, std::shared_ptr<boost::asio::ip::udp::socket> socket);
  boost::asio::awaitable<void> queryAll();
  boost::asio::awaitable<void> pollTick(Device& dev, int64_t tick);
  boost::asio::awaitable<std::pair<Error, std::optional<sscOutcome>>> command(int ch, const char* key,
                                                                              std::string message);

  boost::asio::any_io_executor executor_;
  SscTiming timing_;
  std::shared_ptr<boost::asio::ip::udp::socket> conn_;
  WaiterList<sscOutcome> waiters_;
};

}  // namespace lintera
