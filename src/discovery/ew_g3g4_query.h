#pragma once
// Asks the network which ew G3/G4 racks are there: the devinfo request multicast through every
// interface, which each unit answers with its model.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "discovery/ssc_service_query.h"

namespace lintera {

class StopSignal;

struct EwG3G4Rack {
  uint32_t address = 0;  // where the answer came from
  std::string model;
};

// Sends the request through every interface, as often and as far apart as multicast DNS queries
// go, and tells `found` of every unit that answers, until the window closes.
boost::asio::awaitable<void> askForEwG3G4Racks(std::vector<uint32_t> interfaces, StopSignal& windowClosed,
                                               MdnsTiming timing, std::function<void(const EwG3G4Rack&)> found);

}  // namespace lintera
