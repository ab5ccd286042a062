#include "receptor_sim/ssc_server.h"

#include <array>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/udp_options.h"
#include "receptor_sim/noise.h"

namespace lintera::sim {
namespace asio = boost::asio;
using asio::ip::udp;

namespace {
constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);
}  // namespace

SscServer::SscServer(const asio::any_io_executor& executor, const udp::endpoint& endpoint, SscAnswerer answerer,
                     Faults faults)
    : executor_(executor), endpoint_(endpoint), answerer_(std::move(answerer)), socket_(executor) {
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
  }
  if (!faults_.refuse && !socket_.is_open()) open();
}

void SscServer::open() {
  socket_.open(endpoint_.protocol());
  socket_.bind(endpoint_);
  endpoint_ = socket_.local_endpoint();
  socket_.non_blocking(true);
  ignoreConnectionResets(socket_);
  asio::co_spawn(executor_, serve(++generation_), asio::detached);
}

asio::awaitable<void> SscServer::serve(uint64_t generation) {
  std::array<char, 65536> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket_.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (generation != generation_) co_return;
    if (error) {
      if (!socket_.is_open()) co_return;
      continue;  // a sender that went away, as a rule
    }
    std::optional<std::string> answer = answerer_(std::string_view(buffer.data(), count));
    if (!answer || faults_.silent) continue;
    if (faults_.delay.count() > 0)
      asio::co_spawn(executor_, answerLate(std::move(*answer), sender), asio::detached);
    else
      reply(*answer, sender);
  }
}

asio::awaitable<void> SscServer::answerLate(std::string answer, udp::endpoint sender) {
  asio::steady_timer timer(executor_, faults_.delay);
  co_await timer.async_wait(nothrow);
  if (socket_.is_open()) reply(answer, sender);
}

void SscServer::reply(const std::string& answer, const udp::endpoint& sender) {
  // Each datagram is small and the socket's buffer has room: a send that cannot go now is dropped, as UDP may.
  boost::system::error_code ignored;
  if (faults_.garbage) socket_.send_to(asio::buffer(noise), sender, 0, ignored);
  socket_.send_to(asio::buffer(answer), sender, 0, ignored);
}

}  // namespace lintera::sim
