#pragma once
// During a scan of this computer's networks, the receivers that announce themselves
// are probed beside it: Shure senders heard lately or during the scan, and SSC
// receivers that answer the service query. Only addresses on this computer's
// networks (their real prefix, not the scan's /24) that the scan does not probe on that
// port and the registry does not know are probed; each that answers is added. One the
// registry knows but has not heard from lately is woken instead. The ew G3/G4 racks that
// answer the devinfo request are added as they answer. A UHF-R, which names its model in its
// announcement, is added as one without a probe.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/stop_signal.h"
#include "core/wait_group.h"
#include "discovery/ew_g3g4_query.h"
#include "discovery/slp_listener.h"
#include "registry/announcement_timing.h"
#include "registry/local_networks.h"

namespace lintera {

class Registry;

class AnnouncedReceivers {
 public:
  // Starts at once: the query goes out, Shure senders heard lately are probed, and
  // whatever is heard or answered from now on is probed as it comes.
  AnnouncedReceivers(const boost::asio::any_io_executor& executor, Registry& registry, SlpListener& shureAnnouncements,
                     std::vector<Ipv4Network> networks, std::unordered_set<uint32_t> probedByScan,
                     AnnouncementTiming timing);
  AnnouncedReceivers(const AnnouncedReceivers&) = delete;
  AnnouncedReceivers& operator=(const AnnouncedReceivers&) = delete;

  // Stops listening, waits for every probe started, and gives the address of each that answered.
  boost::asio::awaitable<std::vector<uint32_t>> finish();

 private:
  void probe(uint32_t address, uint16_t port, bool shure);
  void addRack(const EwG3G4Rack& rack);
  void takeUhfr(uint32_t address, const std::string& model);
  boost::asio::awaitable<void> probeOne(uint32_t address, uint16_t port, bool shure);

  boost::asio::any_io_executor executor_;
  Registry& registry_;
  const SlpListener& shureAnnouncements_;
  std::vector<Ipv4Network> networks_;
  std::unordered_set<uint32_t> probedByScan_;
  AnnouncementTiming timing_;
  std::set<std::pair<uint32_t, uint16_t>> tried_;  // being probed, or answered
  StopSignal windowClosed_;
  WaitGroup tasks_;
  Semaphore slots_;
  SlpListener::Watch watch_;
  std::vector<uint32_t> answered_;
};

}  // namespace lintera
