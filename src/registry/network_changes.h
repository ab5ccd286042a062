#pragma once
// This computer's networks change under the program: a cable goes in or out, an address
// is taken late (link-local), a lease changes it, the laptop wakes up.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/duration.h"
#include "registry/local_networks.h"

namespace lintera {

class Registry;

// Reads the networks on a thread of its own every period and hands each reading to the loop: a
// reading can take hundreds of milliseconds (Windows with VPN or virtual adapters), which the loop
// must never wait for. The loop asks for the last reading at no cost, and is told of each change
// (any network that came, went or changed its address or prefix).
class NetworkWatch {
 public:
  using Read = std::function<std::vector<Ipv4Network>()>;
  // Reads once before it returns (at start-up), then every period; changed runs on the loop.
  NetworkWatch(const boost::asio::any_io_executor& executor, Read read, Duration every, std::function<void()> changed);
  // Waits for a reading under way; a reading handed over but not yet taken is dropped.
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  std::vector<Ipv4Network> current() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Every listed receiver that is silent is tried again at once: its network may be back.
void wakeSilentReceivers(Registry& registry);

}  // namespace lintera
