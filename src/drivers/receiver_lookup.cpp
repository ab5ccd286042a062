/*
 * Turns a receiver's host and port into a UDP endpoint, retrying without a limit on attempts until
 * an IPv4 address is found or the receiver is stopped.
 */
#include "drivers/receiver_lookup.h"

#include "core/host_lookup.h"
#include "core/stop_signal.h"
#include "core/timed.h"
#include "registry/device.h"

namespace lintera {

boost::asio::awaitable<std::optional<boost::asio::ip::udp::endpoint>> lookUpReceiver(Device& dev, Duration timeout,
                                                                                     Duration pause) {
  for (;;) {
    if (auto address = firstIpv4(co_await lookUpHost(dev.Host, timeout)))
      co_return boost::asio::ip::udp::endpoint(*address, static_cast<unsigned short>(dev.Port));
    dev.Err = "endereço inválido";
    // True means the stop came, so removal ends the wait without another lookup.
    if (co_await sleepOrStop(*dev.stop, pause)) co_return std::nullopt;
  }
}

}  // namespace lintera
