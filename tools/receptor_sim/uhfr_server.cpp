/*
 * Plays one receiver on a UDP socket with coroutines that share the receiver's state, the faults
 * and the table of meter subscriptions. One loop reads datagrams, answers them and edits that
 * table; a second walks it and sends the reports that are due. Both send through the same path,
 * which applies delay and garbage. Opening or closing the socket raises a generation number, and
 * whatever was started under an older number stops when it next compares.
 */
#include "receptor_sim/uhfr_server.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/nothrow.h"
#include "core/udp_options.h"
#include "receptor_sim/datagram_socket.h"
#include "receptor_sim/noise.h"

namespace lintera::sim {
namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {
// How often the meters are looked at: finer than the fastest rate anyone asks of a UHF-R.
constexpr auto meterLook = std::chrono::milliseconds(30);
// The length of one requested step, so 10 steps mean a report every 300 ms.
constexpr auto meterStep = std::chrono::milliseconds(30);
}  // namespace

UhfrServer::UhfrServer(const asio::any_io_executor& executor, const udp::endpoint& endpoint, UhfrReceiver receiver,
                       UhfrServerOptions options, LogLine log, Faults faults)
    : executor_(executor),
      endpoint_(endpoint),
      receiver_(std::move(receiver)),
      options_(options),
      log_(std::move(log)),
      socket_(executor) {
  open();  // also when it is to refuse: a port 0 becomes a real one first
  setFaults(faults);
  if (options_.transmitterFlipEvery.count() > 0) asio::co_spawn(executor_, flipTransmitter(0), asio::detached);
}

UhfrServer::~UhfrServer() {
  ++generation_;
  boost::system::error_code ignored;
  socket_.close(ignored);
}

void UhfrServer::setFaults(const Faults& faults) {
  faults_ = faults;
  if (faults_.refuse && socket_.is_open()) {
    // A closed port: the sender gets "port unreachable"; a receiver switched off forgets its meters.
    ++generation_;
    boost::system::error_code ignored;
    socket_.close(ignored);
    meters_.clear();
  }
  if (!faults_.refuse && !socket_.is_open()) open();
}

void UhfrServer::setTransmitter(int ch, bool on) {
  // A channel number the receiver does not have is ignored.
  if (auto* channel = receiver_.channel(ch)) channel->transmitterOn = on;
}

void UhfrServer::open() {
  // The bound address is kept, so reopening after a refusal takes the same port again, even if
  // port 0 was asked for.
  endpoint_ = openDatagramSocket(socket_, endpoint_);
  // Raised before the loops start, so that they carry the new number and those of an earlier
  // socket do not match it.
  ++generation_;
  asio::co_spawn(executor_, serve(generation_), asio::detached);
  asio::co_spawn(executor_, sendMeters(generation_), asio::detached);
}

asio::awaitable<void> UhfrServer::serve(uint64_t generation) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto received = co_await nextDatagram(socket_, buffer, sender, generation, generation_);
    if (!received) co_return;
    std::string_view datagram = *received;
    if (log_) log_(datagram);
    // A silent receiver still logs the datagram, but requests to start or stop meters have no
    // effect.
    if (faults_.silent) continue;
    udp::endpoint answerTo(sender.address(), options_.replyPort.value_or(sender.port()));
    UhfrReply answer = respondUhfr(receiver_, datagram);
    for (const auto& request : answer.meters) {
      if (!request.steps) {
        meters_.erase(request.ch);
        continue;
      }
      auto every = options_.fixedMeterInterval.count() > 0 ? options_.fixedMeterInterval : *request.steps * meterStep;
      // One entry per channel: a new request replaces the earlier rate and destination. The first
      // report comes one interval later.
      meters_[request.ch] = {answerTo, every, Clock::now() + every};
    }
    if (!answer.text.empty()) reply(std::move(answer.text), answerTo);
  }
}

asio::awaitable<void> UhfrServer::sendMeters(uint64_t generation) {
  asio::steady_timer timer(executor_);
  for (;;) {
    timer.expires_after(meterLook);
    co_await timer.async_wait(nothrow);
    // Checked after the wait, since the socket may have been closed or reopened meanwhile.
    if (generation != generation_) co_return;
    auto now = Clock::now();
    for (auto& [ch, meter] : meters_) {
      if (meter.next > now) continue;
      // Adding to the due time keeps the rate steady; the maximum prevents a burst after a stall.
      // With a report due at 300 ms, every 100 and a look at 1000, next becomes 1000, not 400.
      meter.next = std::max(meter.next + meter.every, now);
      const UhfrChannel* channel = receiver_.channel(ch);
      if (channel && !faults_.silent) reply(uhfrSample(*channel), meter.to);
    }
  }
}

// Ignores the generation because it changes the receiver's state, not the socket: flipping goes on
// while the port is closed.
asio::awaitable<void> UhfrServer::flipTransmitter(uint64_t) {
  asio::steady_timer timer(executor_);
  for (;;) {
    timer.expires_after(options_.transmitterFlipEvery);
    auto [error] = co_await timer.async_wait(nothrow);
    if (error || receiver_.channels.empty()) co_return;
    auto& last = receiver_.channels.back();
    last.transmitterOn = !last.transmitterOn;
  }
}

void UhfrServer::reply(std::string text, const udp::endpoint& to) {
  if (faults_.delay.count() == 0) {
    sendNow(text, to);
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(executor_, faults_.delay);
  // The handler holds the timer, which would otherwise be destroyed on return and cancel the wait.
  // The generation keeps a delayed answer from leaving through a socket opened later.
  timer->async_wait([this, timer, text = std::move(text), to, generation = generation_](boost::system::error_code) {
    if (generation == generation_ && socket_.is_open()) sendNow(text, to);
  });
}

void UhfrServer::sendNow(const std::string& text, const udp::endpoint& to) {
  // Each datagram is small and the socket's buffer has room: a send that cannot go now is dropped, as UDP may.
  boost::system::error_code ignored;
  // Noise goes out as a datagram of its own, ahead of the real answer.
  if (faults_.garbage) socket_.send_to(asio::buffer(noise), to, 0, ignored);
  socket_.send_to(asio::buffer(text), to, 0, ignored);
}

}  // namespace lintera::sim
