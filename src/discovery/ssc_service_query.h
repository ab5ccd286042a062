#pragma once
// Asks the network by multicast DNS where SSC receivers listen.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/duration.h"
#include "discovery/ssc_service.h"

namespace lintera {

class StopSignal;

struct MdnsTiming {
  int queries = 2;
  // At least a second apart, as multicast DNS asks of repeated queries.
  Duration repeat = std::chrono::seconds(1);
  // A receive that fails (a network just gone) is not retried in a tight loop.
  Duration afterReceiveError = std::chrono::milliseconds(200);
};

// Sends the service query through every interface, `queries` times, asks for what the
// answers leave out (an instance's SRV record, a host's address), and tells `found` of
// every service whose address is known, until the window closes. The queries leave from
// a port of their own, so the answers come to this socket alone.
boost::asio::awaitable<void> askForSscServices(std::vector<uint32_t> interfaces, StopSignal& windowClosed,
                                               MdnsTiming timing, std::function<void(const SscService&)> found);

}  // namespace lintera
