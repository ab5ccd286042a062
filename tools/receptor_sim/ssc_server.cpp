#include "receptor_sim/ssc_server.h"

#include <algorithm>
#include <array>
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
// How often the values of subscriptions are looked at for a change.
constexpr auto notifyInterval = std::chrono::milliseconds(100);

SscClient clientOf(const udp::endpoint& endpoint) { return {endpoint.address().to_v4().to_uint(), endpoint.port()}; }

udp::endpoint endpointOf(const SscClient& client) { return {asio::ip::address_v4(client.address), client.port}; }
}  // namespace

SscServer::SscServer(const asio::any_io_executor& executor, const udp::endpoint& endpoint, SscAnswerer answerer,
                     SscValues values, Faults faults)
    : executor_(executor),
      endpoint_(endpoint),
      answerer_(std::move(answerer)),
      values_(std::move(values)),
      socket_(executor) {
  open();  // also when it is to refuse: a port 0 becomes a real one first
  setFaults(faults);
}

SscServer::~SscServer() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

void SscServer::setFaults(const Faults& faults) {
  faults_ = faults;
  if (faults_.refuse && socket_.is_open()) {
    // A closed port: the sender gets "port unreachable".
    ++generation_;
    boost::system::error_code ignored;
    socket_.close(ignored);
    subscriptions_.clear();
    outbox_.clear();
  }
  if (!faults_.refuse && !socket_.is_open()) open();
}

void SscServer::open() {
  endpoint_ = openDatagramSocket(socket_, endpoint_);
  ++generation_;
  draining_ = false;
  asio::co_spawn(executor_, serve(generation_), asio::detached);
  asio::co_spawn(executor_, notify(generation_), asio::detached);
}

asio::awaitable<void> SscServer::serve(uint64_t generation) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto received = co_await nextDatagram(socket_, buffer, sender, generation, generation_);
    if (!received) co_return;
    SscReply answer = answerer_(*received);
    auto now = Clock::now();
    for (const auto& subscription : answer.subscriptions) subscriptions_.apply(clientOf(sender), subscription, now);
    if (faults_.silent) continue;
    if (answer.text) reply(std::move(*answer.text), sender, answer.lateBy);
    // The first notification of a new subscription follows its answer at once.
    if (!answer.subscriptions.empty()) send(subscriptions_.due(values_, now));
  }
}

asio::awaitable<void> SscServer::notify(uint64_t generation) {
  asio::steady_timer timer(executor_);
  for (;;) {
    timer.expires_after(notifyInterval);
    co_await timer.async_wait(nothrow);
    if (generation != generation_) co_return;
    auto outgoing = subscriptions_.due(values_, Clock::now());
    if (!faults_.silent) send(outgoing);
  }
}

void SscServer::endSubscriptions() { send(subscriptions_.endAll()); }

void SscServer::send(const std::vector<SscSubscriptions::Outgoing>& outgoing) {
  for (const auto& each : outgoing) {
    ++notificationsSent_;
    reply(each.text, endpointOf(each.to));
  }
}

// Answers leave in the order of the datagrams they answer, each the fault's delay late: one that
// is later still holds back those behind it.
void SscServer::reply(std::string answer, const udp::endpoint& to, std::chrono::milliseconds later) {
  auto delay = faults_.delay + later;
  if (delay.count() == 0 && outbox_.empty()) {
    sendNow(answer, to);
    return;
  }
  outbox_.push_back({Clock::now() + delay, std::move(answer), to});
  if (!draining_) {
    draining_ = true;
    asio::co_spawn(executor_, drain(generation_), asio::detached);
  }
}

asio::awaitable<void> SscServer::drain(uint64_t generation) {
  asio::steady_timer timer(executor_);
  while (generation == generation_ && !outbox_.empty()) {
    if (outbox_.front().due > Clock::now()) {
      timer.expires_at(outbox_.front().due);
      co_await timer.async_wait(nothrow);
      continue;
    }
    Outgoing next = std::move(outbox_.front());
    outbox_.pop_front();
    if (socket_.is_open()) sendNow(next.text, next.to);
  }
  if (generation == generation_) draining_ = false;
}

void SscServer::sendNow(const std::string& answer, const udp::endpoint& to) {
  // Each datagram is small and the socket's buffer has room: a send that cannot go now is dropped, as UDP may.
  boost::system::error_code ignored;
  if (faults_.garbage) socket_.send_to(asio::buffer(noise), to, 0, ignored);
  socket_.send_to(asio::buffer(answer), to, 0, ignored);
}

}  // namespace lintera::sim
