/*
 * Opens multicast receivers and sends datagrams interface by interface. openMulticastReceiver
 * binds the port and then calls joinOnInterfaces, which can be called again later for interfaces
 * that have appeared since. An interface that fails is passed over so that the others are still
 * served.
 */
#include "discovery/multicast.h"

#include <boost/asio/ip/multicast.hpp>

#include "core/nothrow.h"
#include "core/udp_options.h"

namespace lintera {
namespace asio = boost::asio;
using asio::ip::address_v4;
using asio::ip::udp;

udp::socket openMulticastReceiver(const asio::any_io_executor& executor, uint16_t port, uint32_t group,
                                  const std::vector<uint32_t>& interfaces, boost::system::error_code& error) {
  udp::socket socket(executor);
  socket.open(udp::v4(), error);
  // Has to precede the bind, which is where sharing the port is decided.
  if (!error) socket.set_option(asio::socket_base::reuse_address(true), error);
  // On Windows a multicast receiver binds the wildcard address; binding the group fails there.
  if (!error) socket.bind({address_v4::any(), port}, error);
  if (error) {
    // A separate code keeps the first failure in error for the caller, who gets a closed socket
    // back.
    boost::system::error_code ignored;
    socket.close(ignored);
    return socket;
  }
  ignoreConnectionResets(socket);
  joinOnInterfaces(socket, group, interfaces);
  return socket;
}

void joinOnInterfaces(udp::socket& socket, uint32_t group, const std::vector<uint32_t>& interfaces) {
  for (uint32_t localAddress : interfaces) {
    boost::system::error_code alreadyJoinedOrGone;
    socket.set_option(asio::ip::multicast::join_group(address_v4(group), address_v4(localAddress)),
                      alreadyJoinedOrGone);
  }
}

asio::awaitable<void> sendOnInterfaces(udp::socket& socket, std::string_view datagram, uint32_t group, uint16_t port,
                                       const std::vector<uint32_t>& interfaces) {
  for (uint32_t localAddress : interfaces) {
    boost::system::error_code error;
    // The outbound interface is a setting of the socket, so each send is awaited before the next
    // turn changes it.
    socket.set_option(asio::ip::multicast::outbound_interface(address_v4(localAddress)), error);
    if (error) continue;
    co_await socket.async_send_to(asio::buffer(datagram.data(), datagram.size()),
                                  udp::endpoint(address_v4(group), port), nothrow);
  }
}

}  // namespace lintera
