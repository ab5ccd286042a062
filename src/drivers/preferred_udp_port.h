#pragma once
// One local UDP port shared by every receiver of a protocol whose answers may come to a fixed
// port of the computer rather than to the port they were asked from. Datagrams go out from it
// and come back handed to the listener of their sender's address. It holds the preferred port
// when that is free, else one the system picks; it opens with its first listener and closes
// with its last.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/error.h"
#include "drivers/sender_routes.h"

namespace lintera {

class PreferredUdpPort : public std::enable_shared_from_this<PreferredUdpPort> {
 public:
  using Handler = SenderRoutes::Handler;
  // Kept by the listener; dropping it ends the listening.
  using Listening = std::shared_ptr<void>;

  PreferredUdpPort(boost::asio::any_io_executor executor, uint16_t preferredPort);

  // Every datagram from that address is handed to the handler while the result is kept.
  [[nodiscard]] Listening listen(const boost::asio::ip::address_v4& sender, Handler handler);
  // Writes the message as one datagram from the shared port.
  boost::asio::awaitable<Error> send(std::string message, boost::asio::ip::udp::endpoint to);
  // Opens the preferred port now if it is free but was not when the socket was opened: an
  // answer sent there is then heard. Nothing when it already holds it.
  void claimPreferred();

  uint16_t preferredPort() const { return preferredPort_; }
  // Whether the socket holds the preferred port (false also while closed).
  bool onPreferredPort() const;

 private:
  void open();
  void stopListening(uint64_t id);
  boost::asio::awaitable<void> readLoop(std::shared_ptr<boost::asio::ip::udp::socket> socket);

  boost::asio::any_io_executor executor_;
  uint16_t preferredPort_;
  std::shared_ptr<boost::asio::ip::udp::socket> socket_;
  SenderRoutes listeners_;
};

}  // namespace lintera
