/*
 * Switches off, per socket, the Windows behaviour that reports ICMP port-unreachable as a receive
 * error.
 */
#include <winsock2.h>
#include <mswsock.h>

#include "core/udp_options.h"

#ifndef SIO_UDP_CONNRESET
// Defined here for SDK headers that lack it.
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace lintera {

void ignoreConnectionResets(boost::asio::ip::udp::socket& socket) {
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(socket.native_handle(), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
}

}  // namespace lintera
