#include "drivers/sennheiser/ssc_driver.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/clock.h"
#include "core/host_lookup.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/stop_signal.h"
#include "core/udp_options.h"
#include "core/units.h"
#include "drivers/sennheiser/messages.h"
#include "drivers/sennheiser/refusal.h"
#include "drivers/shure/name_cleaning.h"
#include "registry/device.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;

namespace {

constexpr size_t readerBufferSize = 8192;

}  // namespace

sscDrv::sscDrv(asio::any_io_executor executor, SscTiming timing)
    : executor_(executor), timing_(timing), waiters_(executor) {}

asio::awaitable<void> sscDrv::run(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  auto found = co_await lookUpHost(dev->Host, timing_.lookupTimeout);
  auto address = firstIpv4(found);
  if (!address) {
    dev->Err = "endereço inválido";
    co_return;
  }
  auto socket = std::make_shared<udp::socket>(executor_);
  boost::system::error_code error;
  socket->open(udp::v4(), error);
  if (!error) socket->connect({*address, static_cast<unsigned short>(dev->Port)}, error);
  if (error) {
    dev->Err = error.message();
    co_return;
  }
  ignoreConnectionResets(*socket);
  conn_ = socket;

  spawnTask(executor_, [](std::shared_ptr<Device> dev, std::shared_ptr<udp::socket> socket) -> asio::awaitable<void> {
    co_await dev->stop->wait();
    boost::system::error_code ignored;
    socket->close(ignored);
  }(dev, socket));
  spawnTask(executor_, readLoop(dev, socket));

  co_await queryAll();
  asio::steady_timer ticker(executor_);
  ticker.expires_after(timing_.tick);
  for (int64_t tick = 1;; ++tick) {
    auto outcome = co_await (ticker.async_wait(nothrow) || dev->stop->wait());
    if (outcome.index() == 1 || dev->stop->closed()) co_return;
    ticker.expires_at(ticker.expiry() + timing_.tick);
    co_await pollTick(*dev, tick);
  }
}

asio::awaitable<void> sscDrv::pollTick(Device& dev, int64_t tick) {
  if (dev.Online && nowMs() - dev.LastSeen > timing_.silenceLimitMs) {
    dev.Online = false;
    dev.Err = "sem resposta na porta UDP 45";
  }
  std::vector<int> channels;
  for (const auto& [number, channel] : dev.Chans) channels.push_back(number);
  if (dev.Online && !channels.empty()) {
    for (int ch : channels) {
      co_await send(ssc::meterQuery(ch));
      if (tick % 5 == 0) {
        co_await send(ssc::batteryQuery(ch));
        co_await send(ssc::channelQuery(ch));
      }
    }
  } else if (tick % 3 == 0) {
    co_await queryAll();
  }
}

asio::awaitable<void> sscDrv::queryAll() {
  co_await send(ssc::identityQuery());
  for (int ch = 1; ch <= 4; ++ch) co_await send(ssc::channelQuery(ch));
}

asio::awaitable<void> sscDrv::readLoop(std::shared_ptr<Device> dev, std::shared_ptr<udp::socket> socket) {
  auto self = shared_from_this();
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    auto [error, count] = co_await socket->async_receive(asio::buffer(buffer), nothrow);
    if (error) {
      if (dev->stop->closed()) co_return;
      if (error != asio::error::timed_out) co_await sleepFor(timing_.readErrorPause);
      continue;
    }
    std::string_view datagram(buffer.data(), std::min(count, readerBufferSize));
    if (auto reply = ssc::decodeReply(datagram)) ssc::handleReply(*dev, *reply, nowMs(), *this);
  }
}

asio::awaitable<Error> sscDrv::send(std::string message) {
  auto socket = conn_;
  if (!socket) co_return "receptor desconectado";
  auto [error, sent] = co_await socket->async_send(asio::buffer(message), nothrow);
  if (error) co_return error.message();
  co_return std::nullopt;
}

void sscDrv::resolve(int ch, const std::string& key, const nlohmann::json& value) {
  waiters_.resolveWhere([&](const auto& waiter) { return waiter.ch == ch && waiter.key == key; },
                        [&](const auto&) { return sscOutcome{value, std::nullopt}; });
}

void sscDrv::resolveErr(const nlohmann::json& value) {
  std::string text = ssc::errorValueText(value);
  waiters_.resolveWhere([&](const auto& waiter) { return ssc::refusalNamesChannel(text, waiter.ch); },
                        [&](const auto&) { return sscOutcome{nullptr, ssc::refusalText(text)}; });
}

asio::awaitable<std::pair<Error, std::optional<sscDrv::sscOutcome>>> sscDrv::command(int ch, const char* key,
                                                                                     std::string message) {
  auto self = shared_from_this();
  auto waiter = waiters_.wait(ch, key);
  if (Error failed = co_await send(std::move(message))) {
    waiters_.drop(waiter);
    co_return std::pair{failed, std::nullopt};
  }
  co_return std::pair{Error{}, co_await waiters_.awaitValue(waiter, timing_.confirmation)};
}

asio::awaitable<Error> sscDrv::setFreq(std::shared_ptr<Device>, int ch, int64_t kHz) {
  auto [failed, outcome] = co_await command(ch, "frequency", ssc::setFrequencyMessage(ch, kHz));
  if (failed) co_return failed;
  if (!outcome) co_return "o receptor não confirmou a mudança";
  if (outcome->refusal)
    co_return "o receptor recusou " + megahertz(double(kHz)) + " MHz: fora da faixa dele ou fora do passo (" +
        *outcome->refusal + ")";
  double reported = outcome->value.is_number() ? outcome->value.get<double>() : 0;
  if (std::trunc(reported) == double(kHz)) co_return std::nullopt;
  co_return "o receptor ficou em " + megahertz(reported) + " MHz em vez de " + megahertz(double(kHz)) + " MHz";
}

asio::awaitable<Error> sscDrv::setName(std::shared_ptr<Device>, int ch, std::string name) {
  std::string cleaned = cleanName(name, 8);
  if (cleaned.empty()) co_return std::nullopt;
  auto [failed, outcome] = co_await command(ch, "name", ssc::setNameMessage(ch, cleaned));
  if (failed) co_return failed;
  if (!outcome) co_return "sem confirmação";
  if (outcome->refusal) co_return "nome recusado";
  co_return std::nullopt;
}

}  // namespace lintera
