#pragma once
// One local UDP port shared by every receiver of a protocol whose receivers answer to that port
// of the computer rather than to the port a request came from. The port is held while any
// driver listens; when another program holds it, the port is asked for again every so often
// and the drivers are told why they hear nothing. Each datagram goes to the listeners of the
// address it came from.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/duration.h"
#include "core/error.h"
#include "drivers/sender_routes.h"

namespace lintera {

class Log;

class SharedUdpPort : public std::enable_shared_from_this<SharedUdpPort> {
 public:
  using Deliver = SenderRoutes::Handler;
  struct Texts {
    std::string busy;   // the port is held by another program: one sentence for the user
    std::string taken;  // the port was taken after all
  };

  SharedUdpPort(boost::asio::any_io_executor executor, const Log& log, boost::asio::ip::udp::endpoint local,
                Duration retry, Texts texts);

  // Datagrams from that address go to deliver for as long as the returned token lives.
  [[nodiscard]] std::shared_ptr<void> listen(const boost::asio::ip::address& from, Deliver deliver);
  boost::asio::awaitable<Error> send(std::string datagram, boost::asio::ip::udp::endpoint to);
  // Why nothing can be heard now: the port is not held. None while it is.
  Error unavailable() const;
  uint16_t port() const { return local_.port(); }

 private:
  void tryBind();
  boost::asio::awaitable<void> hold();
  boost::asio::awaitable<void> readUntilClosed(std::shared_ptr<boost::asio::ip::udp::socket> socket);
  void stopListening(uint64_t id);

  boost::asio::any_io_executor executor_;
  const Log& log_;
  boost::asio::ip::udp::endpoint local_;
  Duration retry_;
  Texts texts_;
  SenderRoutes listeners_;
  bool holding_ = false;  // the task that holds the port runs
  std::shared_ptr<boost::asio::ip::udp::socket> socket_;
  Error unavailable_;
};

}  // namespace lintera
