#include "drivers/shure/shure_driver.h"

#include <array>
#include <cstdio>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/write.hpp>

#include "core/clock.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/stop_signal.h"
#include "core/units.h"
#include "drivers/channel_numbers.h"
#include "drivers/shure/framing.h"
#include "drivers/shure/replies.h"
#include "protocol/brands.h"
#include "protocol/name_cleaning.h"
#include "protocol/probes.h"
#include "registry/device.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;

namespace {

const std::string connectionDropped = "a conexão caiu antes da confirmação";

int64_t milliseconds(Duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::string meterRate(int ch, int ms) {
  char text[48];
  std::snprintf(text, sizeof text, "< SET %d METER_RATE %05d >", ch, ms);
  return text;
}

std::string idText(uint64_t id) { return std::to_string(id); }

bool modelKnown(const Device& dev) { return &shure::familyOf(dev.Model) != &shure::unknownFamily(); }

// A receiver that does not say its model has the channels it answered for.
int channelsReported(const std::set<int>& reported) { return reported.empty() ? 0 : *reported.rbegin(); }

}  // namespace

shureDrv::shureDrv(asio::any_io_executor executor, ShureTiming timing)
    : executor_(executor), timing_(timing), waiters_(executor), writeTurn_(executor, 1) {}

const shure::Family& shureDrv::familyOf(const Device& dev, const Connection& connection) const {
  if (modelKnown(dev) || connection.recognised == nullptr) return shure::familyOf(dev.Model);
  return shure::familyWithoutModel(*connection.recognised, channelsReported(connection.reported));
}

int shureDrv::channelsOf(const Device& dev, const Connection& connection) const {
  if (!modelKnown(dev)) return channelsReported(connection.reported);
  return shure::channelCount(familyOf(dev, connection), dev.Model);
}

asio::awaitable<void> shureDrv::run(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  StopSignal& stop = *dev->stop;
  for (;;) {
    if (stop.closed()) co_return;
    auto connection = std::make_shared<Connection>(executor_);
    if (auto failed = co_await connectWithin(connection->socket, dev->Host, dev->Port, timing_.connectTimeout)) {
      dev->Online = false;
      dev->Err = "sem resposta na porta 2202";
      if (failed == asio::error::connection_refused && dev->Port == brands::shure.port)
        dev->Err += ": " + std::string(shure::refusedHint);
      if (co_await sleepOrStop(stop, timing_.retryAfterFailedConnect)) co_return;
      continue;
    }
    conn_ = connection;
    dev->markAlive(nowMs());

    spawnTask(executor_, setUp(dev, connection));
    spawnTask(executor_, poll(dev, connection));

    // One deadline for the whole connection, which every frame read pushes forward.
    connection->frameDue = std::chrono::steady_clock::now() + timing_.frameDeadline;
    auto ended = co_await (readFrames(dev, connection) || untilPassed(connection->frameDue) || stop.wait());
    // Metering left on by a client that is gone can lock some receivers up: switched off first.
    if (ended.index() == 2) co_await switchMetersOff(connection);

    connection->ended.close();
    boost::system::error_code ignored;
    connection->socket.close(ignored);
    if (conn_ == connection) conn_.reset();
    deliver(connection->inFlight.lose());
    dev->Online = false;
    dev->Err = "conexão perdida, tentando de novo…";
    if (co_await sleepOrStop(stop, timing_.retryAfterLoss)) co_return;
  }
}

asio::awaitable<void> shureDrv::switchMetersOff(std::shared_ptr<Connection> connection) {
  std::string meterOff;
  for (int ch : connection->metered) meterOff += meterRate(ch, 0);
  if (!meterOff.empty()) co_await sendOn(connection, meterOff, timing_.answerLimit, {});
}

// Reads until the connection fails, a frame grows too large or the run cancels it. Every whole
// frame pushes the connection's deadline forward.
asio::awaitable<void> shureDrv::readFrames(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection) {
  std::array<char, 4096> data;
  shure::FrameScanner scanner;
  struct Reply {
    int ch;
    std::string key;
    std::string value;
  };
  std::vector<Reply> replies;
  auto collect = [&](int ch, const std::string& key, const std::string& value) { replies.push_back({ch, key, value}); };
  for (;;) {
    auto [error, count] = co_await connection->socket.async_read_some(asio::buffer(data), nothrow);
    if (error) co_return;
    std::string_view unread(data.data(), count);
    while (!unread.empty()) {
      auto scan = scanner.scan(unread);
      unread.remove_prefix(scan.used);
      if (scan.step == shure::FrameStep::tooLarge) co_return;
      if (scan.step != shure::FrameStep::frame) continue;
      connection->frameDue = std::chrono::steady_clock::now() + timing_.frameDeadline;
      replies.clear();
      shure::handleFrame(*dev, familyOf(*dev, *connection), scanner.takeFrame(), nowMs(), collect);
      for (const auto& reply : replies) heard(dev, connection, reply.ch, reply.key, reply.value);
      deliver(connection->inFlight.expire(steadyMs()));
    }
  }
}

void shureDrv::heard(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection, int ch,
                     const std::string& key, const std::string& value) {
  if (ch > 0) {
    if (connection->recognised == nullptr && &shure::familyOf(dev->Model) == &shure::unknownFamily())
      connection->recognised = shure::familyByProperty(key);
    connection->reported.insert(ch);
    if (key == "CHAN_NAME") connection->named.insert(ch);
    if (key == "FREQUENCY") connection->tuned.insert(ch);
    if (connection->metering) meter(dev, connection, ch);
  }
  deliver(connection->inFlight.reply(ch, key, value));
}

void shureDrv::meter(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection, int ch) {
  const shure::Family& family = familyOf(*dev, *connection);
  if (family.meterMs <= 0 || ch > channelsOf(*dev, *connection) || !connection->metered.insert(ch).second) return;
  spawnTask(executor_,
            [](std::shared_ptr<shureDrv> self, std::shared_ptr<Connection> connection,
               std::string text) -> asio::awaitable<void> {
              co_await self->sendOn(connection, std::move(text), self->timing_.answerLimit, {});
            }(shared_from_this(), connection, meterRate(ch, family.meterMs)));
}

asio::awaitable<void> shureDrv::setUp(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection) {
  auto self = shared_from_this();
  // The model first: it says what else the receiver can be asked.
  co_await ask(connection, "< GET MODEL >< GET DEVICE_ID >< GET FW_VER >", timing_.answerLimit);
  if (connection->ended.closed()) co_return;
  const shure::Family& family = familyOf(*dev, *connection);
  const bool knownModel = modelKnown(*dev);
  if (family.answersRfBand) co_await sendOn(connection, "< GET RF_BAND >", timing_.answerLimit, {});
  // Without a model the full report is what tells how many channels there are.
  bool fullReport = false;
  if (family.answersFullQuery || !knownModel) {
    auto [failed, settled] = co_await ask(connection, "< GET 0 ALL >", timing_.answerLimit);
    fullReport = !failed && settled && settled->outcome == shure::Outcome::answered;
  }
  // Time for the whole report; then each channel that has not told its name and frequency is
  // asked on its own, whatever else it reported first: every channel of the model, or without
  // a model the channels of the full report, else each that may be there.
  if (co_await sleepOrStop(connection->ended, timing_.channelSetupDelay)) co_return;
  // Counted once: an answer read while these go out must not cut the round short.
  const int channels = knownModel   ? channelsOf(*dev, *connection)
                       : fullReport ? channelsReported(connection->reported)
                                    : shure::unknownFamily().defaultChannels;
  for (int ch = 1; ch <= channels; ++ch)
    if (!connection->named.contains(ch) || !connection->tuned.contains(ch))
      co_await sendOn(connection, "< GET " + std::to_string(ch) + " ALL >", timing_.answerLimit, {});
  if (co_await sleepOrStop(connection->ended, timing_.meterRateDelay)) co_return;
  connection->metering = true;
  for (int ch : channelNumbers(*dev)) meter(dev, connection, ch);
}

asio::awaitable<void> shureDrv::poll(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection) {
  auto self = shared_from_this();
  for (;;) {
    if (co_await sleepOrStop(connection->ended, timing_.batteryPoll)) co_return;
    const shure::Family& family = familyOf(*dev, *connection);
    int channels = channelsOf(*dev, *connection);
    // A channel that has not told its name and frequency yet (SLX-D+ without a transmitter
    // paired) is asked for all it has again, until they come.
    for (int ch : channelNumbers(*dev)) {
      if (ch > channels) continue;
      bool complete = connection->named.contains(ch) && connection->tuned.contains(ch);
      std::string query = complete ? shure::pollQuery(family, ch) : "< GET " + std::to_string(ch) + " ALL >";
      co_await sendOn(connection, query, timing_.answerLimit, {});
    }
  }
}

asio::awaitable<Error> shureDrv::sendOn(std::shared_ptr<Connection> connection, std::string text, Duration limit,
                                        std::function<void(uint64_t)> registered) {
  auto self = shared_from_this();
  if (!connection || connection->ended.closed()) co_return "receptor desconectado";
  co_await writeTurn_.acquire();
  if (connection->ended.closed()) {
    writeTurn_.release();
    co_return "receptor desconectado";
  }
  // Registered in the order they go on the wire, before any answer can come.
  bool first = true;
  for (auto& command : shure::commandsIn(text)) {
    uint64_t id = connection->inFlight.sent(std::move(command), steadyMs() + milliseconds(limit));
    if (first && registered) registered(id);
    first = false;
  }
  auto outcome = co_await (asio::async_write(connection->socket, asio::buffer(text), nothrow) ||
                           sleepFor(timing_.writeDeadline));
  writeTurn_.release();
  if (outcome.index() == 1) co_return boost::system::error_code(asio::error::timed_out).message();
  auto [error, written] = std::get<0>(outcome);
  if (error) co_return error.message();
  co_return std::nullopt;
}

asio::awaitable<shureDrv::Asked> shureDrv::ask(std::shared_ptr<Connection> connection, std::string text,
                                               Duration limit) {
  uint64_t id = 0;
  auto send = [&](WaiterList<shure::Settled>::WaiterPtr& waiter) {
    return sendOn(connection, std::move(text), limit, [&](uint64_t first) {
      id = first;
      waiter = waiters_.wait(0, idText(first));
    });
  };
  auto answer = co_await waiters_.sendAndAwait(send, limit);
  if (answer.failed) co_return Asked{answer.failed, std::nullopt};
  if (!answer.waiter) co_return Asked{Error{}, shure::Settled{0, shure::Outcome::unanswered, ""}};
  auto settled = std::move(answer.value);
  if (settled) co_return Asked{Error{}, settled};
  // The limit passed: the command is settled as unanswered, or with the other value it saw.
  for (const auto& each : connection->inFlight.expire(steadyMs())) {
    if (each.id == id)
      settled = each;
    else
      deliver({each});
  }
  co_return Asked{Error{}, settled.value_or(shure::Settled{id, shure::Outcome::unanswered, ""})};
}

void shureDrv::deliver(const std::vector<shure::Settled>& settled) {
  for (const auto& each : settled) {
    std::string key = idText(each.id);
    waiters_.resolveWhere([&](const auto& waiter) { return waiter.key == key; }, [&](const auto&) { return each; });
  }
}

asio::awaitable<Error> shureDrv::setFreq(std::shared_ptr<Device>, int ch, int64_t kHz) {
  auto self = shared_from_this();
  auto [failed, settled] = co_await ask(
      conn_, "< SET " + std::to_string(ch) + " FREQUENCY " + std::to_string(kHz) + " >", timing_.frequencyConfirmation);
  if (failed) co_return failed;
  switch (settled->outcome) {
    case shure::Outcome::answered:
      co_return std::nullopt;
    case shure::Outcome::refused:
      co_return "o receptor recusou " + megahertz(double(kHz)) + " MHz (fora da faixa dele ou fora do passo)";
    case shure::Outcome::connectionLost:
      co_return connectionDropped;
    case shure::Outcome::otherValue: {
      int64_t reported = shure::atoi(settled->value).ok ? shure::atoi(settled->value).value : 0;
      co_return "o receptor ficou em " + megahertz(double(reported)) + " MHz em vez de " + megahertz(double(kHz)) +
          " MHz";
    }
    case shure::Outcome::unanswered:
      break;
  }
  co_return "o receptor não confirmou a mudança";
}

asio::awaitable<Error> shureDrv::setName(std::shared_ptr<Device>, int ch, std::string name) {
  auto self = shared_from_this();
  std::string cleaned = cleanName(name, 8);
  if (cleaned.empty()) co_return std::nullopt;
  auto [failed, settled] = co_await ask(conn_, "< SET " + std::to_string(ch) + " CHAN_NAME {" + cleaned + "} >",
                                        timing_.nameConfirmation);
  if (failed) co_return failed;
  switch (settled->outcome) {
    case shure::Outcome::answered:
    case shure::Outcome::otherValue:  // the receiver reported a name of its own making: it took one
      co_return std::nullopt;
    case shure::Outcome::refused:
      co_return "nome recusado";
    case shure::Outcome::connectionLost:
      co_return connectionDropped;
    case shure::Outcome::unanswered:
      break;
  }
  co_return "sem confirmação";
}

}  // namespace lintera
