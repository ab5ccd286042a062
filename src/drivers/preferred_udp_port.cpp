#include "drivers/preferred_udp_port.h"

#include <array>

#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/timed.h"
#include "core/udp_options.h"

namespace lintera {
namespace asio = boost::asio;
using asio::ip::udp;

namespace {

bool onPort(const udp::socket& socket, uint16_t port) {
  boost::system::error_code error;
  auto local = socket.local_endpoint(error);
  return !error && local.port() == port;
}

}  // namespace

PreferredUdpPort::PreferredUdpPort(asio::any_io_executor executor, uint16_t preferredPort)
    : executor_(std::move(executor)), preferredPort_(preferredPort) {}

PreferredUdpPort::Listening PreferredUdpPort::listen(const asio::ip::address_v4& sender, Handler handler) {
  uint64_t id = listeners_.add(sender, std::move(handler));
  open();
  std::weak_ptr<PreferredUdpPort> port = weak_from_this();
  return Listening(nullptr, [port, id](void*) {
    if (auto alive = port.lock()) alive->stopListening(id);
  });
}

bool PreferredUdpPort::onPreferredPort() const { return socket_ && onPort(*socket_, preferredPort_); }

// A failure leaves it closed; the next send tries again.
void PreferredUdpPort::open() {
  if (socket_) return;
  auto socket = std::make_shared<udp::socket>(executor_);
  // The preferred port may be held by another program (a maker's control software, another copy of this one).
  if (openPreferring(*socket, preferredPort_)) return;
  socket_ = socket;
  spawnTask(executor_, readLoop(socket));
}

void PreferredUdpPort::claimPreferred() {
  if (!socket_ || onPreferredPort()) return;
  auto socket = std::make_shared<udp::socket>(executor_);
  if (openOnPort(*socket, preferredPort_)) return;
  boost::system::error_code ignored;
  socket_->close(ignored);
  socket_ = socket;
  spawnTask(executor_, readLoop(socket));
}

// The last listener gone, the port is let go at once: another program may want it.
void PreferredUdpPort::stopListening(uint64_t id) {
  listeners_.remove(id);
  if (!listeners_.empty() || !socket_) return;
  boost::system::error_code ignored;
  socket_->close(ignored);
  socket_.reset();
}

asio::awaitable<Error> PreferredUdpPort::send(std::string message, udp::endpoint to) {
  open();
  auto socket = socket_;
  if (!socket) co_return "não foi possível abrir uma porta UDP neste computador";
  auto [error, sent] = co_await socket->async_send_to(asio::buffer(message), to, nothrow);
  if (error) co_return error.message();
  co_return std::nullopt;
}

asio::awaitable<void> PreferredUdpPort::readLoop(std::shared_ptr<udp::socket> socket) {
  auto self = shared_from_this();
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket->async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (socket != socket_) co_return;  // closed, or replaced by one on the preferred port
    if (error) {
      // A network just gone fails the receive; it is not retried in a tight loop.
      co_await sleepFor(std::chrono::milliseconds(200));
      continue;
    }
    listeners_.deliver(sender.address(), std::string_view(buffer.data(), count));
  }
}

}  // namespace lintera
