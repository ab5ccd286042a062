#pragma once
// Listens from start-up for the SLP messages that Shure receivers multicast, and
// remembers who sent them. It adds nothing by itself: a scan asks it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/duration.h"

namespace lintera {

class Log;

struct SlpTiming {
  Duration memory = std::chrono::minutes(1);
  // Interfaces come and go (a cable plugged in, a link-local address taken late): each
  // new address is joined when it is first seen.
  Duration lookForInterfaces = std::chrono::seconds(1);
  // Every interface is joined again now and then, for one that went away and came back
  // between two looks with the same address.
  Duration rejoinEvery = std::chrono::seconds(30);
  // The port may be held by a program that does not share it; it may let go later.
  Duration retryOpen = std::chrono::seconds(5);
  // A receive that fails (a network just gone) is not retried in a tight loop.
  Duration afterReceiveError = std::chrono::milliseconds(200);
};

struct SlpListenerState;

class SlpListener {
 public:
  // This computer's IPv4 addresses, one per interface to listen on.
  using InterfaceAddresses = std::function<std::vector<uint32_t>()>;

  SlpListener(boost::asio::any_io_executor executor, const Log& log, InterfaceAddresses interfaces,
              SlpTiming timing = {});

  // Opens the shared port and listens in tasks of its own for the rest of the loop's
  // life. When the port cannot be had, that is logged once and tried again until it can.
  void start();

  // Senders heard within the memory, in ascending order.
  std::vector<uint32_t> heardRecently() const;
  // The UHF-R model (UR4S, UR4D) that the sender's last announcement named by its device
  // class; empty for a sender of any other class.
  std::string uhfrModelOf(uint32_t sender) const;

  // While the watch is kept, `heard` is told of every sender as it is heard; the
  // listener holds it weakly, so dropping it is all there is to ending it.
  using Watch = std::shared_ptr<const std::function<void(uint32_t)>>;
  Watch watch(std::function<void(uint32_t sender)> heard);

 private:
  std::shared_ptr<SlpListenerState> state_;
};

}  // namespace lintera
