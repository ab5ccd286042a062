#pragma once
// Listens from start-up for the SLP messages that Shure receivers multicast, and
// remembers who sent them. It adds nothing by itself: a scan asks it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/duration.h"

namespace lintera {

struct SlpTiming {
  Duration memory = std::chrono::minutes(1);
  // Interfaces come and go (a cable plugged in, a link-local address taken late).
  Duration rejoinEvery = std::chrono::seconds(30);
};

struct SlpListenerState;

class SlpListener {
 public:
  // This computer's IPv4 addresses, one per interface to listen on.
  using InterfaceAddresses = std::function<std::vector<uint32_t>()>;

  SlpListener(boost::asio::any_io_executor executor, InterfaceAddresses interfaces, SlpTiming timing = {});

  // Opens the shared port and listens in tasks of its own for the rest of the loop's
  // life. When the port cannot be had, nothing is heard; nothing else changes.
  void start();

  // Senders heard within the memory, in ascending order.
  std::vector<uint32_t> heardRecently() const;

  // While the watch is kept, `heard` is told of every sender as it is heard; the
  // listener holds it weakly, so dropping it is all there is to ending it.
  using Watch = std::shared_ptr<const std::function<void(uint32_t sender)>>;
  Watch watch(std::function<void(uint32_t sender)> heard);

 private:
  std::shared_ptr<SlpListenerState> state_;
};

}  // namespace lintera
