#include "drivers/shure/shure_driver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "core/clock.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/stop_signal.h"
#include "core/units.h"
#include "drivers/channel_numbers.h"
#include "drivers/shure/replies.h"
#include "protocol/brands.h"
#include "protocol/name_cleaning.h"
#include "protocol/probes.h"
#include "protocol/shure/framing.h"
#include "registry/device.h"
#include "registry/handed_connection.h"
#include "registry/traffic.h"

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

// What a change's end tells the receiver's traffic record.
void noteChange(Traffic& traffic, const shure::Settled& settled, const std::string& what) {
  if (settled.outcome == shure::Outcome::refused) traffic.refused(what);
  if (settled.outcome == shure::Outcome::unanswered) traffic.unconfirmed();
}

// A receiver that does not say its model has the channels it answered for.
int channelsReported(const std::set<int>& reported) { return reported.empty() ? 0 : *reported.rbegin(); }

}  // namespace

shureDrv::shureDrv(asio::any_io_executor executor, ShureTiming timing)
    : executor_(executor), timing_(timing), waiters_(executor), writeTurn_(executor, 1), retryPause_(executor) {}

// A model the table does not know is read in the family whose words it answers with, and never
// metered (metering can lock some receivers up); one that keeps its model to itself and speaks
// ULX-D words on several channels is a ULX-D on older firmware.
const shure::Family& shureDrv::familyOf(const Device& dev, const Connection& connection) const {
  if (modelKnown(dev) || connection.recognised == nullptr) return shure::familyOf(dev.Model);
  if (!dev.Model.empty()) return *connection.recognised;
  return shure::familyWithoutModel(*connection.recognised, channelsReported(connection.reported));
}

int shureDrv::channelsOf(const Device& dev, const Connection& connection) const {
  if (!modelKnown(dev)) return channelsReported(connection.reported);
  return shure::channelCount(familyOf(dev, connection), dev.Model);
}

Duration shureDrv::silenceLimit(const Device& dev, const Connection& connection) const {
  if (!connection.heard) return timing_.firstFrameDeadline;
  if (connection.meterFrames) return timing_.meteredFrameDeadline;
  if (familyOf(dev, connection).meterMs <= 0) return timing_.neverMeteredFrameDeadline;
  return timing_.frameDeadline;
}

std::string shureDrv::silenceText(const Device& dev, std::string_view hintWhenNeverHeard) {
  return dev.LastSeen != 0 ? silentSince(dev.LastSeen) : std::string(hintWhenNeverHeard);
}

void shureDrv::takeOver(std::shared_ptr<HandedConnection> opened) { handed_ = std::move(opened); }

std::shared_ptr<shureDrv::Connection> shureDrv::handedConnection(std::string& alreadyRead) {
  auto handed = std::exchange(handed_, nullptr);
  if (!handed || !handed->socket.is_open()) return nullptr;
  auto connection = std::make_shared<Connection>(executor_);
  connection->socket = std::move(handed->socket);
  // Its questions are waiting for their answers as the driver's own would be.
  const int64_t deadline = steadyMs() + milliseconds(timing_.answerLimit);
  for (auto& command : shure::commandsIn(handed->sent)) connection->inFlight.sent(std::move(command), deadline);
  alreadyRead = std::move(handed->received);
  return connection;
}

asio::awaitable<void> shureDrv::run(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  StopSignal& stop = *dev->stop;
  traffic_ = dev->traffic;
  for (;;) {
    if (stop.closed()) co_return;
    // The connection of the probe that found the receiver, when there is one, is the first.
    std::string alreadyRead;
    auto connection = handedConnection(alreadyRead);
    if (!connection) connection = std::make_shared<Connection>(executor_);
    if (!connection->socket.is_open()) {
      if (auto failed = co_await connectWithin(connection->socket, dev->Host, dev->Port, timing_.connectTimeout)) {
        bool refused = failed == asio::error::connection_refused && dev->Port == brands::shure.port;
        dev->Online = false;
        traffic_->contactFailed(failed == asio::error::connection_refused ? Traffic::Failure::refused
                                                                          : Traffic::Failure::unreachable);
        dev->Err = silenceText(*dev, refused ? "sem resposta na porta 2202: " + std::string(shure::refusedHint)
                                             : "sem resposta na porta 2202");
        if (co_await pauseBeforeRetry(stop, timing_.retryAfterFailedConnect)) co_return;
        continue;
      }
    }
    // Online only once the receiver says something: a port that accepts and ignores every
    // command is no receiver at work.
    woken_ = false;
    conn_ = connection;
    spawnTask(executor_, setUp(dev, connection));
    spawnTask(executor_, poll(dev, connection));

    // One deadline for the whole connection, which every frame read pushes forward.
    connection->frameDue = std::chrono::steady_clock::now() + silenceLimit(*dev, *connection);
    auto ended = co_await (readFrames(dev, connection, std::move(alreadyRead)) || watchSilence(dev, connection) ||
                           stop.wait());
    // Metering left on by a client that is gone can lock some receivers up: switched off first.
    if (ended.index() == 2) co_await switchMetersOff(connection);

    connection->ended.close();
    boost::system::error_code ignored;
    connection->socket.close(ignored);
    if (conn_ == connection) conn_.reset();
    deliver(connection->inFlight.lose());
    dev->Online = false;
    bool silent = ended.index() == 1;
    if (silent && !connection->heard) traffic_->contactFailed(Traffic::Failure::silent);
    if (connection->heard && ended.index() != 2) traffic_->connectionLost();
    dev->Err = silent ? silenceText(*dev, shure::silentHint) : "conexão perdida, tentando de novo…";
    if (co_await pauseBeforeRetry(stop, timing_.retryAfterLoss)) co_return;
  }
}

asio::awaitable<bool> shureDrv::pauseBeforeRetry(StopSignal& stop, Duration pause) {
  if (stop.closed()) co_return true;
  if (std::exchange(woken_, false)) co_return false;
  retryPause_.expires_after(pause);
  auto outcome = co_await (retryPause_.async_wait(nothrow) || stop.wait());
  co_return outcome.index() == 1;
}

void shureDrv::wake() {
  woken_ = true;
  if (retryPause_.cancel() > 0) woken_ = false;
}

// Ends once the receiver has been silent past its limit. A frame may shorten the deadline (the
// first meter frame does), so the watch wakes at least as often as the shortest limit. Bytes not
// read yet are no silence, and a wake-up far later than asked means the loop itself was held up:
// the receiver may have spoken meanwhile, so it gets a fresh limit from now rather than a
// verdict on frames still unread.
asio::awaitable<void> shureDrv::watchSilence(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection) {
  asio::steady_timer timer(executor_);
  for (;;) {
    auto wake = std::min(connection->frameDue, std::chrono::steady_clock::now() + timing_.meteredFrameDeadline);
    timer.expires_at(wake);
    auto [error] = co_await timer.async_wait(nothrow);
    if (error) co_return;
    auto now = std::chrono::steady_clock::now();
    boost::system::error_code ignored;
    bool heldUp = now - wake >= timing_.heldUpAfter;
    if (heldUp || (now >= connection->frameDue && connection->socket.available(ignored) > 0)) {
      connection->frameDue = now + silenceLimit(*dev, *connection);
      continue;
    }
    if (now >= connection->frameDue) co_return;
  }
}

asio::awaitable<void> shureDrv::switchMetersOff(std::shared_ptr<Connection> connection) {
  std::string meterOff;
  for (int ch : connection->metered) meterOff += meterRate(ch, 0);
  if (!meterOff.empty()) co_await sendOn(connection, meterOff, timing_.answerLimit, {});
}

// Reads until the connection fails, a frame grows too large or the run cancels it.
asio::awaitable<void> shureDrv::readFrames(std::shared_ptr<Device> dev, std::shared_ptr<Connection> connection,
                                           std::string alreadyRead) {
  if (!takeIn(dev, connection, alreadyRead)) co_return;
  std::array<char, 4096> data;
  for (;;) {
    auto [error, count] = co_await connection->socket.async_read_some(asio::buffer(data), nothrow);
    if (error || !takeIn(dev, connection, std::string_view(data.data(), count))) co_return;
  }
}

// Every whole frame pushes the connection's deadline forward, from the moment it was handled:
// the frame may have shortened the limit (a meter rate taken).
bool shureDrv::takeIn(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection,
                      std::string_view bytes) {
  struct Reply {
    int ch;
    std::string key;
    std::string value;
  };
  std::vector<Reply> replies;
  auto collect = [&](int ch, const std::string& key, const std::string& value) { replies.push_back({ch, key, value}); };
  while (!bytes.empty()) {
    auto scan = connection->scanner.scan(bytes);
    bytes.remove_prefix(scan.used);
    if (scan.step == shure::FrameStep::tooLarge) return false;
    if (scan.step != shure::FrameStep::frame) continue;
    std::string frame = connection->scanner.takeFrame();
    frame.starts_with("SAMPLE") ? traffic_->meterReport("< " + frame + " >") : traffic_->received("< " + frame + " >");
    int64_t now = timing_.wallClock();
    connection->heard = true;
    connection->meterFrames = connection->meterFrames || frame.starts_with("SAMPLE");
    dev->markAlive(now);
    replies.clear();
    const shure::Family& family = familyOf(*dev, *connection);
    dev->LevelsPolled = family.meterMs <= 0 && &family != &shure::unknownFamily();
    shure::handleFrame(*dev, family, frame, now, collect);
    for (const auto& reply : replies) heard(dev, connection, reply.ch, reply.key, reply.value);
    connection->frameDue = std::chrono::steady_clock::now() + silenceLimit(*dev, *connection);
    deliver(connection->inFlight.expire(steadyMs()));
  }
  return true;
}

void shureDrv::heard(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection, int ch,
                     const std::string& key, const std::string& value) {
  if (ch > 0) {
    if (connection->recognised == nullptr && &shure::familyOf(dev->Model) == &shure::unknownFamily())
      connection->recognised = shure::familyByProperty(key);
    connection->reported.insert(ch);
    if (key == "CHAN_NAME") connection->named.insert(ch);
    if (key == "FREQUENCY") connection->tuned.insert(ch);
    // From the moment the receiver takes a meter rate, its frames are due every second.
    if (key == "METER_RATE" && shure::atoi(value).ok && shure::atoi(value).value > 0) connection->meterFrames = true;
    if (connection->metering) meter(dev, connection, ch);
  }
  auto settled = connection->inFlight.reply(ch, key, value);
  // A receiver without transmitter slots refuses their LINK_STATUS: its TX_MODEL tells instead.
  for (const auto& each : settled)
    if (each.outcome == shure::Outcome::refused && each.property == "LINK_STATUS") connection->linkStatusRefused = true;
  deliver(settled);
}

void shureDrv::meter(const std::shared_ptr<Device>& dev, const std::shared_ptr<Connection>& connection, int ch) {
  const shure::Family& family = familyOf(*dev, *connection);
  if (family.meterMs <= 0 || ch > channelsOf(*dev, *connection) || !connection->metered.insert(ch).second) return;
  spawnTask(executor_,
            [](std::shared_ptr<shureDrv> self, std::shared_ptr<Connection> connection,
               std::string text) -> asio::awaitable<void> {
              auto [failed, settled] = co_await self->ask(connection, std::move(text), self->timing_.answerLimit);
              if (!failed && settled->outcome == shure::Outcome::refused) self->traffic_->meterRefused();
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
      std::string query = complete ? shure::pollQuery(family, ch, !connection->linkStatusRefused)
                                   : "< GET " + std::to_string(ch) + " ALL >";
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
  // Registered in the order they go on the wire, before any answer can come. A command keeps
  // its place at least for the answer limit, however soon its sender stops waiting.
  const int64_t deadline = steadyMs() + milliseconds(std::max(limit, timing_.answerLimit));
  bool first = true;
  for (auto& command : shure::commandsIn(text)) {
    uint64_t id = connection->inFlight.sent(std::move(command), deadline);
    if (first && registered) registered(id);
    first = false;
  }
  traffic_->sent(text);
  auto outcome = co_await (asio::async_write(connection->socket, asio::buffer(text), nothrow) ||
                           sleepFor(timing_.writeDeadline));
  writeTurn_.release();
  boost::system::error_code error = outcome.index() == 1 ? boost::system::error_code(asio::error::timed_out)
                                                         : std::get<0>(std::get<0>(outcome));
  if (!error) co_return std::nullopt;
  // Part of a frame may have left: every answer after it would be read against the wrong
  // command. The reader sees the closed socket and the connection starts over.
  boost::system::error_code ignored;
  connection->socket.close(ignored);
  co_return error.message();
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
  if (!answer.waiter) co_return Asked{Error{}, shure::Settled{0, shure::Outcome::unanswered, "", ""}};
  if (answer.value) co_return Asked{Error{}, answer.value};
  // The caller stops waiting, with the other value the command saw if any; the command keeps
  // its place in flight, so that its late answer settles it and not the command behind it.
  if (auto seen = connection->inFlight.otherValueSeen(id))
    co_return Asked{Error{}, shure::Settled{id, shure::Outcome::otherValue, *seen, ""}};
  co_return Asked{Error{}, shure::Settled{id, shure::Outcome::unanswered, "", ""}};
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
  noteChange(*traffic_, *settled, "frequência " + megahertz(double(kHz)) + " MHz no canal " + std::to_string(ch));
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

asio::awaitable<Error> shureDrv::setName(std::shared_ptr<Device> dev, int ch, std::string name) {
  auto self = shared_from_this();
  std::string cleaned = cleanName(name, 8);
  if (cleaned.empty()) co_return std::nullopt;
  auto known = dev->Chans.find(ch);
  const std::string before = known == dev->Chans.end() ? std::string() : known->second.Name;
  auto [failed, settled] = co_await ask(conn_, "< SET " + std::to_string(ch) + " CHAN_NAME {" + cleaned + "} >",
                                        timing_.nameConfirmation);
  if (failed) co_return failed;
  noteChange(*traffic_, *settled, "nome " + cleaned + " no canal " + std::to_string(ch));
  switch (settled->outcome) {
    case shure::Outcome::answered:
      co_return std::nullopt;
    case shure::Outcome::otherValue: {
      // A name of the receiver's own making means it took one; the old name again, or none, does not.
      std::string reported = shure::unbrace(settled->value);
      if (!reported.empty() && reported != before) co_return std::nullopt;
      break;
    }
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
