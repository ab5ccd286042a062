#include "drivers/shure/shure_driver.h"

#include <array>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/write.hpp>

#include "core/clock.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/stop_signal.h"
#include "core/units.h"
#include "drivers/shure/framing.h"
#include "drivers/shure/name_cleaning.h"
#include "drivers/shure/replies.h"
#include "registry/device.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;

namespace {

constexpr const char* identityQuery = "< GET MODEL >< GET DEVICE_ID >< GET RF_BAND >< GET FW_VER >< GET 0 ALL >";

// The connection's bytes, read 4096 at a time and handed to the frame scanner one by one.
struct BufferedReader {
  tcp::socket& socket;
  std::array<char, 4096> data{};
  size_t start = 0;
  size_t end = 0;
};

// One whole frame, or none when the read failed or the frame grew too large.
asio::awaitable<std::optional<std::string>> readFrame(BufferedReader& reader) {
  shure::FrameScanner scanner;
  for (;;) {
    if (reader.start == reader.end) {
      auto [error, count] = co_await reader.socket.async_read_some(asio::buffer(reader.data), nothrow);
      if (error) co_return std::nullopt;
      reader.start = 0;
      reader.end = count;
    }
    auto scan = scanner.scan(std::string_view(reader.data.data() + reader.start, reader.end - reader.start));
    reader.start += scan.used;
    if (scan.step == shure::FrameStep::frame) co_return scanner.takeFrame();
    if (scan.step == shure::FrameStep::tooLarge) co_return std::nullopt;
  }
}

std::vector<int> channelNumbers(const Device& dev) {
  std::vector<int> numbers;
  for (const auto& [number, channel] : dev.Chans) numbers.push_back(number);
  return numbers;
}

}  // namespace

shureDrv::shureDrv(asio::any_io_executor executor, ShureTiming timing)
    : executor_(executor), timing_(timing), waiters_(executor), writeTurn_(executor, 1) {}

asio::awaitable<void> shureDrv::run(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  StopSignal& stop = *dev->stop;
  for (;;) {
    if (stop.closed()) co_return;
    auto socket = std::make_shared<tcp::socket>(executor_);
    if (co_await connectWithin(*socket, dev->Host, dev->Port, timing_.connectTimeout)) {
      dev->Online = false;
      dev->Err = "sem resposta na porta 2202";
      if (co_await sleepOrStop(stop, timing_.retryAfterFailedConnect)) co_return;
      continue;
    }
    conn_ = socket;
    dev->markAlive(nowMs());

    auto ended = std::make_shared<StopSignal>(executor_);
    spawnTask(executor_, [](std::shared_ptr<Device> dev, std::shared_ptr<StopSignal> ended,
                            std::shared_ptr<tcp::socket> socket) -> asio::awaitable<void> {
      co_await (dev->stop->wait() || ended->wait());
      if (!ended->closed()) {
        boost::system::error_code ignored;
        socket->close(ignored);
      }
    }(dev, ended, socket));

    co_await send(identityQuery);
    spawnTask(executor_, setUpChannels(dev));
    spawnTask(executor_, pollBatteries(dev, ended));

    co_await readFrames(dev, *socket);

    ended->close();
    boost::system::error_code ignored;
    socket->close(ignored);
    if (conn_ == socket) conn_.reset();
    // Commands still waiting will get no report on this connection.
    waiters_.resolveWhere([](const auto&) { return true; }, [](const auto&) { return std::string("ERR"); });
    dev->Online = false;
    dev->Err = "conexão perdida, tentando de novo…";
    if (co_await sleepOrStop(stop, timing_.retryAfterLoss)) co_return;
  }
}

asio::awaitable<void> shureDrv::readFrames(std::shared_ptr<Device> dev, tcp::socket& socket) {
  BufferedReader reader{socket};
  auto resolveReply = [this](int ch, const std::string& key, const std::string& value) { resolve(ch, key, value); };
  for (;;) {
    auto outcome = co_await (readFrame(reader) || sleepFor(timing_.frameDeadline));
    if (outcome.index() == 1) co_return;
    auto& frame = std::get<0>(outcome);
    if (!frame) co_return;
    shure::handleFrame(*dev, *frame, nowMs(), resolveReply);
  }
}

asio::awaitable<void> shureDrv::setUpChannels(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  co_await sleepFor(timing_.channelSetupDelay);
  if (dev->Chans.empty()) {
    for (int ch = 1; ch <= 4; ++ch) co_await send("< GET " + std::to_string(ch) + " ALL >");
  }
  co_await sleepFor(timing_.meterRateDelay);
  for (int ch : channelNumbers(*dev)) co_await send("< SET " + std::to_string(ch) + " METER_RATE 01000 >");
}

asio::awaitable<void> shureDrv::pollBatteries(std::shared_ptr<Device> dev, std::shared_ptr<StopSignal> ended) {
  auto self = shared_from_this();
  for (;;) {
    if (co_await sleepOrStop(*ended, timing_.batteryPoll)) co_return;
    for (int ch : channelNumbers(*dev)) {
      std::string n = std::to_string(ch);
      co_await send("< GET " + n + " TX_BATT_BARS >< GET " + n + " TX_BATT_MINS >< GET " + n + " TX_MODEL >");
    }
  }
}

asio::awaitable<Error> shureDrv::send(std::string text) {
  auto self = shared_from_this();
  auto socket = conn_;
  if (!socket) co_return "receptor desconectado";
  co_await writeTurn_.acquire();
  auto outcome = co_await (asio::async_write(*socket, asio::buffer(text), nothrow) || sleepFor(timing_.writeDeadline));
  writeTurn_.release();
  if (outcome.index() == 1) co_return boost::system::error_code(asio::error::timed_out).message();
  auto [error, written] = std::get<0>(outcome);
  if (error) co_return error.message();
  co_return std::nullopt;
}

void shureDrv::resolve(int ch, const std::string& key, const std::string& value) {
  // A refusal names no channel: it answers the oldest pending command.
  if (value == "ERR") {
    waiters_.resolveOldest(value);
    return;
  }
  waiters_.resolveWhere([&](const auto& waiter) { return waiter.ch == ch && waiter.key == key; },
                        [&](const auto&) { return value; });
}

asio::awaitable<std::pair<Error, std::optional<std::string>>> shureDrv::command(int ch, const char* key,
                                                                                std::string text, Duration limit) {
  auto waiter = waiters_.wait(ch, key);
  if (Error failed = co_await send(std::move(text))) {
    waiters_.drop(waiter);
    co_return std::pair{failed, std::nullopt};
  }
  co_return std::pair{Error{}, co_await waiters_.awaitValue(waiter, limit)};
}

asio::awaitable<Error> shureDrv::setFreq(std::shared_ptr<Device>, int ch, int64_t kHz) {
  auto self = shared_from_this();
  auto [failed, value] = co_await command(
      ch, "FREQUENCY", "< SET " + std::to_string(ch) + " FREQUENCY " + std::to_string(kHz) + " >",
      timing_.frequencyConfirmation);
  if (failed) co_return failed;
  if (!value) co_return "o receptor não confirmou a mudança";
  if (*value == "ERR")
    co_return "o receptor recusou " + megahertz(double(kHz)) + " MHz (fora da faixa dele ou fora do passo)";
  int64_t reported = shure::atoi(*value).ok ? shure::atoi(*value).value : 0;
  if (reported == kHz) co_return std::nullopt;
  co_return "o receptor ficou em " + megahertz(double(reported)) + " MHz em vez de " + megahertz(double(kHz)) + " MHz";
}

asio::awaitable<Error> shureDrv::setName(std::shared_ptr<Device>, int ch, std::string name) {
  auto self = shared_from_this();
  std::string cleaned = cleanName(name, 8);
  if (cleaned.empty()) co_return std::nullopt;
  auto [failed, value] = co_await command(ch, "CHAN_NAME", "< SET " + std::to_string(ch) + " CHAN_NAME {" + cleaned + "} >",
                                          timing_.nameConfirmation);
  if (failed) co_return failed;
  if (!value) co_return "sem confirmação";
  if (*value == "ERR") co_return "nome recusado";
  co_return std::nullopt;
}

}  // namespace lintera
