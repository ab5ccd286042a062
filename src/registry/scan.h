#pragma once
// The network scan: which addresses to probe, and the scan that probes them and
// adds every receiver that answers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/duration.h"
#include "registry/announcement_timing.h"
#include "registry/local_networks.h"
#include "registry/scan_state.h"

namespace lintera {

class Log;
class Registry;
class SlpListener;

// One network of a scan: its label in the log and the summary, and its IPv4 form
// (none for an IPv6 network typed into a range, which is listed but not probed).
struct ScanNetwork {
  std::string label;
  std::optional<Ipv4Network> ipv4;
};

// The host addresses probed in a network: its block less the network number, the
// broadcast address and the network's own address. Blocks larger than /22, and
// masks that are not contiguous, are cut down to the /24 around the address.
std::vector<uint32_t> hostsOf(const Ipv4Network& network);

// The networks of a typed range: comma-separated pieces, "/24" where no prefix is
// given, the address kept as typed; pieces that do not parse are left out.
std::vector<ScanNetwork> parseRange(std::string_view range);

// Every network's hosts, each address once, in order of first appearance.
std::vector<uint32_t> distinctHosts(const std::vector<ScanNetwork>& networks);

struct ScanTiming {
  Duration connect = std::chrono::milliseconds(600);
  Duration answer = std::chrono::milliseconds(1500);  // for a host that accepted the Shure port to say what it is
  Duration listen = std::chrono::seconds(2);
  Duration betweenSends = std::chrono::milliseconds(2);
  size_t probesAtOnce = 96;
  AnnouncementTiming announcements;
};

class Scanner {
 public:
  using LocalNetworks = std::function<std::vector<Ipv4Network>()>;
  // shureAnnouncements: the Shure senders heard, which a scan of this computer's networks also probes.
  Scanner(Registry& registry, const Log& log, LocalNetworks localNetworks, SlpListener& shureAnnouncements,
          ScanTiming timing = {});

  ScanState& state() { return state_; }

  // Runs one scan to its end; returns at once when a scan is already running.
  // An empty range scans this computer's networks, and the receivers on them that
  // announce themselves.
  boost::asio::awaitable<void> discover(std::string range);

 private:
  boost::asio::awaitable<void> scan(std::string range);

  Registry& registry_;
  const Log& log_;
  LocalNetworks localNetworks_;
  SlpListener& shureAnnouncements_;
  ScanTiming timing_;
  ScanState state_;
};

}  // namespace lintera
