#include "drivers/shared_udp_port.h"

#include <array>

#include "core/log.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/timed.h"
#include "core/udp_options.h"

namespace lintera {
namespace asio = boost::asio;
using asio::ip::udp;

namespace {

boost::system::error_code bindTo(udp::socket& socket, const udp::endpoint& local) {
  boost::system::error_code error;
  socket.open(local.protocol(), error);
  if (!error) socket.bind(local, error);
  if (!error) ignoreConnectionResets(socket);
  return error;
}

bool heldByAnother(const boost::system::error_code& error) {
  // Windows answers "access denied" for a port another program holds exclusively.
  return error == asio::error::address_in_use || error == asio::error::access_denied;
}

}  // namespace

SharedUdpPort::SharedUdpPort(asio::any_io_executor executor, const Log& log, udp::endpoint local, Duration retry,
                             Texts texts)
    : executor_(std::move(executor)), log_(log), local_(local), retry_(retry), texts_(std::move(texts)) {}

std::shared_ptr<void> SharedUdpPort::listen(const asio::ip::address& from, Deliver deliver) {
  uint64_t id = listeners_.add(from, std::move(deliver));
  // Asked for at once, so that a first request can go out now; a port held by another is asked for later.
  if (!socket_ && !unavailable_) tryBind();
  if (!holding_) {
    holding_ = true;
    spawnTask(executor_, hold());
  }
  std::weak_ptr<SharedUdpPort> port = weak_from_this();
  return std::shared_ptr<void>(nullptr, [port, id](void*) {
    if (auto alive = port.lock()) alive->stopListening(id);
  });
}

void SharedUdpPort::stopListening(uint64_t id) {
  listeners_.remove(id);
  if (!listeners_.empty() || !socket_) return;
  // Nobody speaks the protocol any more: the port is left to other programs.
  boost::system::error_code ignored;
  socket_->close(ignored);
  socket_.reset();
}

Error SharedUdpPort::unavailable() const { return unavailable_; }

asio::awaitable<Error> SharedUdpPort::send(std::string datagram, udp::endpoint to) {
  auto socket = socket_;
  if (!socket) co_return unavailable_.value_or("a porta UDP " + std::to_string(local_.port()) + " não está aberta");
  auto [error, sent] = co_await socket->async_send_to(asio::buffer(datagram), to, nothrow);
  if (error) co_return error.message();
  co_return std::nullopt;
}

// The user is told once when the port is refused and once when it is had after all.
void SharedUdpPort::tryBind() {
  auto socket = std::make_shared<udp::socket>(executor_);
  if (auto error = bindTo(*socket, local_)) {
    std::string why = heldByAnother(error) ? texts_.busy
                                           : "A porta UDP " + std::to_string(local_.port()) +
                                                 " deste computador não pôde ser aberta: " + error.message() + ".";
    if (unavailable_ != why) log_.write(why);
    unavailable_ = why;
    return;
  }
  if (unavailable_) log_.write(texts_.taken);
  unavailable_.reset();
  socket_ = socket;
}

// Holds the port while anyone listens; a port another program holds is asked for again after each pause.
asio::awaitable<void> SharedUdpPort::hold() {
  auto self = shared_from_this();
  while (!listeners_.empty()) {
    if (!socket_) tryBind();
    if (!socket_) {
      co_await sleepFor(retry_);
      continue;
    }
    co_await readUntilClosed(socket_);
  }
  holding_ = false;
}

asio::awaitable<void> SharedUdpPort::readUntilClosed(std::shared_ptr<udp::socket> socket) {
  // Room for any datagram: one longer than the buffer breaks the receive on Windows (see maxDatagramSize).
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket->async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (socket != socket_) co_return;
    if (error) {
      co_await sleepFor(retry_);
      continue;
    }
    listeners_.deliver(sender.address(), std::string_view(buffer.data(), count));
  }
}

}  // namespace lintera
