#include "core/udp_options.h"

namespace lintera {

// Only Windows reports an earlier ICMP error on a later receive of an unconnected socket.
void ignoreConnectionResets(boost::asio::ip::udp::socket&) {}

}  // namespace lintera
