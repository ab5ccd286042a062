#include "receptor_sim/ewg_server.h"

#include <algorithm>
#include <array>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/nothrow.h"
#include "core/udp_options.h"
#include "protocol/brands.h"
#include "protocol/ew_g/devinfo.h"
#include "receptor_sim/datagram_socket.h"
#include "receptor_sim/noise.h"

namespace lintera::sim {
namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {
// How often the pushes are looked at: the finest cycle a client can ask for.
constexpr auto pushLook = std::chrono::milliseconds(100);
}  // namespace

EwgServer::EwgServer(const asio::any_io_executor& executor, const udp::endpoint& endpoint, EwgReceiver receiver,
                     Faults faults, LogLine log)
    : executor_(executor),
      endpoint_(endpoint),
      receiver_(std::move(receiver)),
      log_(std::move(log)),
      socket_(executor) {
  open();
  setFaults(faults);
  if (!endpoint_.address().is_loopback()) openDevinfo();
}

EwgServer::~EwgServer() {
  boost::system::error_code ignored;
  socket_.close(ignored);
  if (devinfoListener_) devinfoListener_->close(ignored);
  if (devinfoAnswerer_) devinfoAnswerer_->close(ignored);
}

void EwgServer::setFaults(const Faults& faults) {
  faults_ = faults;
  if (faults_.refuse && socket_.is_open()) {
    // A closed port: the sender gets "port unreachable", and every push ends with it.
    ++generation_;
    boost::system::error_code ignored;
    socket_.close(ignored);
    clients_.clear();
  }
  if (!faults_.refuse && !socket_.is_open()) open();
}

void EwgServer::open() {
  endpoint_ = openDatagramSocket(socket_, endpoint_);
  ++generation_;
  asio::co_spawn(executor_, serve(generation_), asio::detached);
  asio::co_spawn(executor_, push(generation_), asio::detached);
}

// The request comes to the group on the unit's network; the answer leaves from the unit's own
// address, port 8133, to the asker.
void EwgServer::openDevinfo() {
  auto listener = std::make_shared<udp::socket>(executor_);
  auto answerer = std::make_shared<udp::socket>(executor_);
  listener->open(udp::v4());
  listener->set_option(asio::socket_base::reuse_address(true));
  listener->bind({asio::ip::address_v4::any(), ewg::devinfoPort});
  listener->set_option(
      asio::ip::multicast::join_group(asio::ip::address_v4(ewg::devinfoGroup), endpoint_.address().to_v4()));
  answerer->open(udp::v4());
  answerer->set_option(asio::socket_base::reuse_address(true));
  answerer->bind({endpoint_.address(), ewg::devinfoPort});
  devinfoListener_ = listener;
  devinfoAnswerer_ = answerer;
  asio::co_spawn(executor_, answerDevinfo(listener, answerer), asio::detached);
}

asio::awaitable<void> EwgServer::answerDevinfo(std::shared_ptr<udp::socket> listener,
                                               std::shared_ptr<udp::socket> answerer) {
  const std::string request = ewg::devinfoRequest();
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await listener->async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (!listener->is_open()) co_return;
    if (error || std::string_view(buffer.data(), count) != request || faults_.silent || faults_.refuse) continue;
    std::string answer = ewg::devinfoAnswerText({receiver_.model, receiver_.id, endpoint_.address().to_string()});
    if (log_) log_(endpoint_.address().to_string() + ":8133 devinfo -> " + sender.address().to_string());
    boost::system::error_code ignored;
    answerer->send_to(asio::buffer(answer), sender, 0, ignored);
  }
}

asio::awaitable<void> EwgServer::serve(uint64_t generation) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto received = co_await nextDatagram(socket_, buffer, sender, generation, generation_);
    if (!received) co_return;
    std::string_view datagram = *received;
    if (log_)
      log_(endpoint_.address().to_string() + ":" + std::to_string(endpoint_.port()) + " " + std::string(datagram));
    EwgReply answer = respondEwg(receiver_, datagram);
    if (faults_.silent) continue;
    if (answer.push) {
      Client& client = clients_[sender.address()];
      auto now = Clock::now();
      client.pushUntil = now + std::chrono::seconds(answer.push->seconds);
      client.cycle = std::chrono::milliseconds(answer.push->cycleMs);
      client.nextCycle = now;
      if (answer.push->seconds > 0) {
        client.configOnChange = (answer.push->mode & 1) != 0;
        client.configSent = receiver_.configCount;
      }
    }
    bool late = answer.setsSomething && slowSetEvery_ > 0 && ++setsSeen_ % slowSetEvery_ == 0;
    if (!answer.text.empty()) reply(answer.text, sender.address(), late ? slowSet_ : std::chrono::milliseconds(0));
    if (answer.configurationNow) reply(configurationRecords(receiver_), sender.address());
  }
}

// Each client's cyclic records every cycle while its push lasts, and the configuration once it
// moved for a client that asked for that.
asio::awaitable<void> EwgServer::push(uint64_t generation) {
  asio::steady_timer timer(executor_);
  for (;;) {
    timer.expires_after(pushLook);
    co_await timer.async_wait(nothrow);
    if (generation != generation_) co_return;
    if (faults_.silent) continue;
    auto now = Clock::now();
    for (auto& [address, client] : clients_) {
      if (now >= client.pushUntil) continue;
      if (client.configOnChange && client.configSent != receiver_.configCount) {
        client.configSent = receiver_.configCount;
        reply(configurationRecords(receiver_), address);
      }
      if (client.cycle.count() > 0 && now >= client.nextCycle) {
        client.nextCycle = now + client.cycle;
        reply(cyclicRecords(receiver_), address);
      }
    }
  }
}

// Answers leave in order, each the fault's delay late; one answered late holds back those behind it.
void EwgServer::reply(const std::string& text, const asio::ip::address& to, std::chrono::milliseconds later) {
  udp::endpoint destination(to, protocols::ewG3G4.port);
  std::string datagram = faults_.garbage ? std::string(noise) + text : text;
  auto due = Clock::now() + faults_.delay + later;
  // Behind one still held: strictly after it, since timers due at the same instant fire in any order.
  if (due <= heldUntil_) due = heldUntil_ + std::chrono::microseconds(1);
  if (due <= Clock::now()) {
    // Each datagram is small and the socket's buffer has room: a send that cannot go now is dropped, as UDP may.
    boost::system::error_code ignored;
    socket_.send_to(asio::buffer(datagram), destination, 0, ignored);
    return;
  }
  heldUntil_ = due;
  asio::co_spawn(executor_, replyAt(due, std::move(datagram), destination, generation_), asio::detached);
}

asio::awaitable<void> EwgServer::replyAt(Clock::time_point due, std::string text, udp::endpoint to,
                                         uint64_t generation) {
  asio::steady_timer timer(executor_);
  timer.expires_at(due);
  co_await timer.async_wait(nothrow);
  if (generation != generation_) co_return;
  boost::system::error_code ignored;
  socket_.send_to(asio::buffer(text), to, 0, ignored);
}

}  // namespace lintera::sim
