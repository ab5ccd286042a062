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
  // The last listener gone, the port is let go at once: another program may want it.
  std::weak_ptr<PreferredUdpPort> port = weak_from_this();
  Listening kept(new Handler(std::move(handler)), [port](const Handler* ended) {
    delete ended;
    if (auto still = port.lock()) still->closeWhenUnused();
  });
  listeners_.emplace(sender.to_uint(), kept);
  open();
  return kept;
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

void PreferredUdpPort::closeWhenUnused() {
  std::erase_if(listeners_, [](const auto& entry) { return entry.second.expired(); });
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

void PreferredUdpPort::dispatch(const asio::ip::address_v4& sender, std::string_view datagram) {
  auto [first, last] = listeners_.equal_range(sender.to_uint());
  std::vector<Listening> handlers;
  for (auto it = first; it != last; ++it)
    if (auto handler = it->second.lock()) handlers.push_back(handler);
  // A handler may end its own listening meanwhile; the copies keep each alive for its call.
  for (const auto& handler : handlers) (*handler)(datagram);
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
    if (sender.address().is_v4()) dispatch(sender.address().to_v4(), std::string_view(buffer.data(), count));
  }
}

}  // namespace lintera
