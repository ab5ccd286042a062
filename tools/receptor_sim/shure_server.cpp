/*
 * Serves a simulated receiver over TCP with coroutines that share one thread and one receiver_, so
 * state is only exposed to change at a co_await. For each accepted connection a session coroutine
 * cuts the bytes into command frames and a meter coroutine produces timed level frames. Both queue
 * their output through send(), which starts a write coroutine when none is running. Changes to the
 * receiver go through sendToEveryone() to the open connections. The faults are read as each step
 * runs, so setFaults() also affects connections that are already open.
 */
#include "receptor_sim/shure_server.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/write.hpp>

#include "core/nothrow.h"
#include "protocol/shure/framing.h"
#include "receptor_sim/noise.h"

namespace lintera::sim {
namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Meter frames of one connection that fall due this close together leave in one write.
constexpr auto meterBatch = 20ms;

}  // namespace

// What the session, meter and write coroutines of one client share. Each holds a shared_ptr to it,
// so it outlives its removal from connections_ until the last of them has seen closed and
// returned.
struct ShureServer::Connection {
  explicit Connection(tcp::socket connected) : socket(std::move(connected)), meterWake(socket.get_executor()) {}
  struct Pending {
    std::string bytes;
    Clock::time_point due;
  };
  tcp::socket socket;
  MeterRates rates;
  asio::steady_timer meterWake;  // cancelled when the rates change or the connection closes
  std::deque<Pending> outbox;
  // True while a write coroutine runs. Two at once could interleave their bytes on the socket.
  bool writing = false;
  bool closed = false;
};

ShureServer::ShureServer(const asio::any_io_executor& executor, const tcp::endpoint& endpoint, ShureReceiver receiver,
                         ShureServerOptions options, ShureHooks hooks, Faults faults)
    : executor_(executor),
      endpoint_(endpoint),
      receiver_(std::move(receiver)),
      options_(options),
      hooks_(std::move(hooks)),
      pushTimer_(executor),
      frontPanelTimer_(executor),
      dropTimer_(executor) {
  listen();  // also when it is to refuse: a port 0 becomes a real one first
  // Needs the acceptor that listen() made, since refusing starts by closing it. faults_ still
  // holds its defaults here, so a dropEvery that differs from them counts as a change and starts
  // the drop loop.
  setFaults(faults);
  if (options_.pushEvery.count() > 0) asio::co_spawn(executor_, pushPeriodically(), asio::detached);
  if (options_.frontPanelEvery.count() > 0) asio::co_spawn(executor_, retunePeriodically(), asio::detached);
}

ShureServer::~ShureServer() {
  pushTimer_.cancel();
  frontPanelTimer_.cancel();
  boost::system::error_code ignored;
  // There is no acceptor while the port is held refusing.
  if (acceptor_) acceptor_->close(ignored);
  for (const auto& connection : connections_) connection->socket.close(ignored);
}

// Applies only what differs: the port switches between listening and refusing, and an unchanged
// dropEvery leaves its running timer alone. Connections already open survive a switch to refusing.
void ShureServer::setFaults(const Faults& faults) {
  bool dropChanged = faults.dropEvery != faults_.dropEvery;
  faults_ = faults;
  bool refusing = portHolder_ != nullptr;
  if (faults_.refuse && !refusing) holdPortRefusing();
  if (!faults_.refuse && refusing) listen();
  if (!dropChanged) return;
  // A cancel cannot stop a wait that has already completed, so the old loop also compares its
  // generation and ends when it no longer matches.
  ++dropGeneration_;
  dropTimer_.cancel();
  if (faults_.dropEvery.count() > 0) asio::co_spawn(executor_, dropPeriodically(dropGeneration_), asio::detached);
}

void ShureServer::dropConnections() {
  // A copy, because close() erases from connections_ and would invalidate the iteration.
  auto open = connections_;
  for (const auto& connection : open) close(connection);
}

void ShureServer::listen() {
  auto acceptor = std::make_shared<tcp::acceptor>(executor_);
  acceptor->open(endpoint_.protocol());
  acceptor->set_option(tcp::acceptor::reuse_address(true));
  acceptor->bind(endpoint_);
  acceptor->listen();
  // Keeps the real port when 0 was asked for, so that refusing and listening again later use the
  // same one.
  endpoint_ = acceptor->local_endpoint();
  // Released only once the new acceptor listens, so the port is never unbound in between. Both
  // sockets set reuse_address for this overlap.
  portHolder_.reset();
  acceptor_ = acceptor;
  asio::co_spawn(executor_, accept(acceptor), asio::detached);
}

// A socket that is bound but never listens makes TCP refuse connection attempts while the port
// stays taken. Closing the acceptor ends its accept() coroutine with an error.
void ShureServer::holdPortRefusing() {
  boost::system::error_code ignored;
  acceptor_->close(ignored);
  acceptor_.reset();
  portHolder_ = std::make_unique<tcp::socket>(executor_);
  portHolder_->open(endpoint_.protocol());
  portHolder_->set_option(tcp::socket::reuse_address(true));
  portHolder_->bind(endpoint_);
}

// Takes the acceptor as a shared_ptr because acceptor_ may be reset while this coroutine is still
// suspended on it.
asio::awaitable<void> ShureServer::accept(std::shared_ptr<tcp::acceptor> acceptor) {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(nothrow);
    if (error) co_return;  // closed: the port refuses now, or the server is gone
    boost::system::error_code ignored;
    if (!slotFree()) {
      // No slot left: the receiver lets the connection go at once.
      socket.close(ignored);
      continue;
    }
    // Without this, Nagle's algorithm could merge small writes that the delivery mode means to
    // keep apart.
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(std::move(socket));
    connections_.insert(connection);
    ++accepted_;
    asio::co_spawn(executor_, session(connection), asio::detached);
    asio::co_spawn(executor_, meter(connection), asio::detached);
  }
}

// Reads until the client leaves or the connection is closed elsewhere. The scanner yields the
// frame to parse, while raw keeps the exact bytes for the command hook.
asio::awaitable<void> ShureServer::session(std::shared_ptr<Connection> connection) {
  shure::FrameScanner scanner;
  std::string raw;  // the frame being received, byte for byte from its "<"
  std::array<char, 1024> data;
  uint64_t commandsRead = 0;
  while (!connection->closed) {
    auto [error, count] = co_await connection->socket.async_read_some(asio::buffer(data), nothrow);
    if (error) break;
    std::string_view bytes(data.data(), count);
    if (hooks_.received) hooks_.received(bytes);
    for (char byte : bytes) {
      shure::FrameStep step = scanner.feed(byte);
      if (step == shure::FrameStep::tooLarge) raw.clear();
      if (step != shure::FrameStep::frame) {
        // Between frames only a "<" counts: it opens the next one.
        if (step == shure::FrameStep::more && (!raw.empty() || byte == '<')) raw += byte;
        continue;
      }
      raw += byte;
      if (hooks_.command) hooks_.command(raw);
      raw.clear();
      std::string frame = scanner.takeFrame();
      ++commandsRead;
      // With a stall set, commands 20, 40, 60 and so on of this connection take that long; the
      // others take the normal processing time.
      auto processing = faults_.stall.count() > 0 && commandsRead % 20 == 0 ? faults_.stall : faults_.processing;
      if (processing.count() > 0) {
        // One command at a time: the next is not looked at before this one is answered.
        asio::steady_timer busy(executor_, processing);
        co_await busy.async_wait(nothrow);
        // Another coroutine may have closed the connection during the wait.
        if (connection->closed) break;
      }
      handle(connection, shure::tokens(frame));
      if (connection->closed) break;
    }
  }
  close(connection);
}

// Carries out one command. The sender's own answer is queued before the reports, which it also
// receives as one of the open connections.
void ShureServer::handle(const std::shared_ptr<Connection>& connection, const std::vector<std::string>& words) {
  MeterRates before = connection->rates;
  bool meterRate = words.size() >= 3 && words[0] == "SET" && words[2] == "METER_RATE";
  ShureAnswer answer = faults_.refuseMeters && meterRate ? refusedAnswer()
                                                         : answerCommand(receiver_, words, connection->rates);
  // Wakes meter() to plan anew. Asking again for the same rate changes nothing and so does not
  // shift the schedule.
  if (connection->rates != before) connection->meterWake.cancel();
  if (!faults_.silent)
    refusals_ += static_cast<int>(std::count_if(answer.toSender.begin(), answer.toSender.end(), isRefusal));
  send(connection, answer.toSender);
  sendToEveryone(answer.toEveryone);
  if (answer.dropConnection) close(connection);
}

// The count belongs to the server, not to a connection: with 5000 ms, frames stop for all clients
// 5 s after the first one fell due, and a reconnect does not bring them back.
bool ShureServer::meteringLockedUp(Clock::time_point now) {
  if (faults_.metersStopAfter.count() == 0) return false;
  if (!firstMeterFrame_) firstMeterFrame_ = now;
  return now - *firstMeterFrame_ >= faults_.metersStopAfter;
}

std::chrono::milliseconds ShureServer::meterInterval(int rateMs) const {
  return options_.fixedMeterInterval.count() > 0 ? options_.fixedMeterInterval : std::chrono::milliseconds(rateMs);
}

// Sleeps until the earliest due channel, then sends what is due in one batch. metered is this
// coroutine's own schedule, brought in line with the connection's rates on each pass.
asio::awaitable<void> ShureServer::meter(std::shared_ptr<Connection> connection) {
  struct Metered {
    int rate;
    Clock::time_point due;
  };
  std::map<int, Metered> metered;
  while (!connection->closed) {
    auto now = Clock::now();
    // Channels whose rate was dropped or changed start over; a new rate is first due one interval from now.
    std::erase_if(metered, [&](const auto& entry) {
      auto rate = connection->rates.find(entry.first);
      return rate == connection->rates.end() || rate->second != entry.second.rate;
    });
    for (const auto& [ch, rate] : connection->rates) metered.try_emplace(ch, Metered{rate, now + meterInterval(rate)});

    auto next = Clock::time_point::max();
    for (const auto& [ch, entry] : metered) next = std::min(next, entry.due);
    // With no channel metered this is the far end of time, so only a cancel from handle() or
    // close() ends the wait.
    connection->meterWake.expires_at(next);
    co_await connection->meterWake.async_wait(nothrow);
    if (connection->closed) break;

    now = Clock::now();
    std::vector<std::string> frames;
    for (auto& [ch, entry] : metered) {
      auto rate = connection->rates.find(ch);
      // The rates may have changed during the wait; such an entry is skipped here and replaced at
      // the top of the loop.
      if (entry.due > now + meterBatch || rate == connection->rates.end() || rate->second != entry.rate) continue;
      if (receiver_.channels.contains(ch) && !meteringLockedUp(now)) frames.push_back(sampleFrame(receiver_, ch));
      // Counted from the due time, not from now, so the rhythm does not drift. At 100 ms, an entry
      // due at 1000 but reached at 1350 would next be due at 1100, already past, so it moves to
      // 1450.
      entry.due += meterInterval(entry.rate);
      if (entry.due < now) entry.due = now + meterInterval(entry.rate);  // fell behind: no burst to catch up
    }
    send(connection, frames);
  }
}

// Queues frames in the current delivery mode and returns without waiting for the network. An empty
// list sends nothing, not even noise.
void ShureServer::send(const std::shared_ptr<Connection>& connection, const std::vector<std::string>& frames) {
  if (faults_.silent || frames.empty() || connection->closed) return;
  auto due = Clock::now() + faults_.delay;
  auto& outbox = connection->outbox;
  if (faults_.garbage) outbox.push_back({std::string(noise), due});
  switch (options_.delivery) {
    case Delivery::framePerWrite:
      for (const auto& text : frames) outbox.push_back({text + "\r\n", due});
      break;
    case Delivery::answerPerWrite: {
      std::string all;
      for (const auto& text : frames) all += text;
      outbox.push_back({all, due});
      break;
    }
    case Delivery::splitFrames:
      for (const auto& text : frames) {
        // "< REP ERR >" has 11 characters and leaves as "< REP" and " ERR >".
        outbox.push_back({text.substr(0, text.size() / 2), due});
        outbox.push_back({text.substr(text.size() / 2), due});
      }
      break;
  }
  if (connection->writing) return;
  connection->writing = true;
  asio::co_spawn(executor_, write(connection), asio::detached);
}

// Drains the outbox strictly in order: a later entry waits behind the front one even if it is due
// sooner.
asio::awaitable<void> ShureServer::write(std::shared_ptr<Connection> connection) {
  asio::steady_timer pause(executor_);
  auto& outbox = connection->outbox;
  while (!outbox.empty() && !connection->closed) {
    if (outbox.front().due > Clock::now()) {
      pause.expires_at(outbox.front().due);
      co_await pause.async_wait(nothrow);
      continue;
    }
    // Moved into the coroutine, since the buffer must stay valid until the write completes.
    std::string bytes = std::move(outbox.front().bytes);
    outbox.pop_front();
    auto [error, written] = co_await asio::async_write(connection->socket, asio::buffer(bytes), nothrow);
    if (error) break;
    if (options_.pauseAfterWrite.count() > 0) {
      pause.expires_after(options_.pauseAfterWrite);
      co_await pause.async_wait(nothrow);
    }
  }
  // Nothing suspends between finding the outbox empty and this line, so a send() cannot slip in
  // and leave its frames without a writer.
  connection->writing = false;
}

// May be called repeatedly; only the first call counts. Closing the socket ends the pending read,
// and the cancel wakes meter(), so both coroutines finish.
void ShureServer::close(const std::shared_ptr<Connection>& connection) {
  if (connection->closed) return;
  connection->closed = true;
  std::erase_if(slotsHeldUntil_, [now = Clock::now()](auto until) { return until <= now; });
  slotsHeldUntil_.push_back(Clock::now() + options_.slotHold);
  boost::system::error_code ignored;
  connection->socket.close(ignored);
  connection->meterWake.cancel();
  connections_.erase(connection);
}

asio::awaitable<void> ShureServer::dropPeriodically(uint64_t generation) {
  while (generation == dropGeneration_) {
    dropTimer_.expires_after(faults_.dropEvery);
    co_await dropTimer_.async_wait(nothrow);
    if (generation != dropGeneration_) co_return;
    dropConnections();
  }
}

}  // namespace lintera::sim

namespace lintera::sim {

// Open connections and recently closed ones count together: with 2 slots, one open and one closed
// 200 ms ago under a 500 ms hold, none is free. Expired holds are filtered here because only
// close() removes them.
bool ShureServer::slotFree() const {
  if (options_.slots <= 0) return true;
  auto now = Clock::now();
  auto held = std::count_if(slotsHeldUntil_.begin(), slotsHeldUntil_.end(), [&](auto until) { return until > now; });
  return static_cast<int>(connections_.size() + held) < options_.slots;
}

// Sends nothing itself, and ignores a channel the receiver does not have.
void ShureServer::setLevels(int ch, int rfDbm, int audioDbfs) {
  auto channel = receiver_.channels.find(ch);
  if (channel == receiver_.channels.end()) return;
  channel->second.rfDbm = rfDbm;
  channel->second.audioDbfs = audioDbfs;
}

void ShureServer::pairTransmitter(int ch, const std::string& model) {
  // The sim:: is needed: inside the class the plain name finds this member instead of the free
  // function.
  sendToEveryone(sim::pairTransmitter(receiver_, ch, model));
}

void ShureServer::switchTransmitter(int ch, bool on) { sendToEveryone(sim::switchTransmitter(receiver_, ch, on)); }

void ShureServer::tuneAtFrontPanel(int ch, int64_t kHz) { sendToEveryone(sim::tuneAtFrontPanel(receiver_, ch, kHz)); }

void ShureServer::drainBattery(int ch, int bars, int minutes) {
  sendToEveryone(sim::drainBattery(receiver_, ch, bars, minutes));
}

void ShureServer::sendToEveryone(const std::vector<std::string>& frames) {
  auto open = connections_;
  for (const auto& each : open) send(each, frames);
}

// The first change comes one full interval after the start. A cancelled timer ends the loop.
asio::awaitable<void> ShureServer::pushPeriodically() {
  for (uint64_t step = 0;; ++step) {
    pushTimer_.expires_after(options_.pushEvery);
    auto [error] = co_await pushTimer_.async_wait(nothrow);
    if (error) co_return;
    sendToEveryone(spontaneousChange(receiver_, step));
  }
}

asio::awaitable<void> ShureServer::retunePeriodically() {
  for (uint64_t step = 0;; ++step) {
    frontPanelTimer_.expires_after(options_.frontPanelEvery);
    auto [error] = co_await frontPanelTimer_.async_wait(nothrow);
    if (error) co_return;
    sendToEveryone(retuneAtFrontPanel(receiver_, step));
  }
}

}  // namespace lintera::sim
