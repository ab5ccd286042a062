#include "registry/scan.h"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <set>
#include <unordered_set>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/log.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/text.h"
#include "core/timed.h"
#include "core/udp_options.h"
#include "core/wait_group.h"
#include "protocol/brands.h"
#include "protocol/probes.h"
#include "protocol/uhfr/frames.h"
#include "registry/announced_receivers.h"
#include "registry/found_receiver.h"
#include "registry/probe_add.h"
#include "registry/registry.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;

namespace {

constexpr size_t replyBufferSize = 4096;  // what a reply is read into; longer ones are cut
constexpr int scanSendBufferBytes = 1 << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Four decimal fields of 0 to 255, without leading zeros (which some read as octal).
std::optional<uint32_t> parseIpv4(std::string_view text) {
  uint32_t address = 0;
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    size_t start = at;
    unsigned value = 0;
    while (at < text.size() && at - start < 3 && isDigit(text[at])) value = value * 10 + unsigned(text[at++] - '0');
    size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address = address << 8 | value;
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

std::optional<int> parsePrefix(std::string_view text, int maximum) {
  if (text.empty()) return std::nullopt;
  int prefix = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    prefix = prefix * 10 + (c - '0');
    if (prefix > maximum) return std::nullopt;
  }
  return prefix;
}

std::optional<ScanNetwork> parseNetwork(std::string_view text) {
  size_t slash = text.find('/');
  std::string_view address = text.substr(0, slash);
  std::string_view prefixText = text.substr(slash + 1);
  if (auto ipv4 = parseIpv4(address)) {
    auto prefix = parsePrefix(prefixText, 32);
    if (!prefix) return std::nullopt;
    Ipv4Network network{*ipv4, *prefix};
    return ScanNetwork{network.label(), network};
  }
  // A zone would name an interface, which a typed network cannot carry.
  if (address.find('%') != std::string_view::npos) return std::nullopt;
  boost::system::error_code error;
  auto ipv6 = asio::ip::make_address_v6(std::string(address), error);
  auto prefix = parsePrefix(prefixText, 128);
  if (error || !prefix) return std::nullopt;
  return ScanNetwork{ipv6.to_string() + "/" + std::to_string(*prefix), std::nullopt};
}

std::vector<ScanNetwork> asScanNetworks(const std::vector<Ipv4Network>& networks) {
  std::vector<ScanNetwork> scanNetworks;
  for (const auto& network : networks) scanNetworks.push_back({network.label(), network});
  return scanNetworks;
}

std::string joinedLabels(const std::vector<ScanNetwork>& networks) {
  std::string joined;
  for (const auto& network : networks) joined += (joined.empty() ? "" : ", ") + network.label;
  return joined;
}

// What the probes of one scan met.
struct Answers {
  int count = 0;
  std::set<uint32_t> refusedShurePort;
  // Took the connection and said nothing: what an SLX-D+ with third-party control off does.
  std::set<uint32_t> silentOnShurePort;
  // Where a receiver answered, on any port: by the probe on UDP, or after announcing itself.
  std::set<uint32_t> answeredAddresses;
};

// Added once it answers as a receiver: other gear answers on the same port, and a host that
// accepts and says nothing is no receiver to a scan.
asio::awaitable<void> askShure(Registry& registry, uint32_t address, const ScanTiming& timing, Answers& answers) {
  std::string host = ipv4Text(address);
  auto probe = co_await probeShure(host, brands::shure.port, timing.connect, timing.answer);
  if (probe.connect == asio::error::connection_refused) answers.refusedShurePort.insert(address);
  if (!probe.connect && probe.identity == shure::Identity::silent) answers.silentOnShurePort.insert(address);
  if (probe.connect || probe.identity != shure::Identity::receiver) co_return;
  addOrWake(registry, host, brands::shure.port, brands::shure.name, Found::scan, {}, std::move(probe.opened));
  ++answers.count;
}

// Every SSC sender that answers as a receiver is added; one that names a product the family table
// does not know is asked about its first receive channel.
asio::awaitable<void> collectSscReplies(udp::socket& socket, Registry& registry, Answers& answers) {
  std::array<char, maxDatagramSize> buffer;
  std::map<udp::endpoint, ssc::IdentityReading> readings;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error) co_return;
    std::string_view datagram(buffer.data(), std::min(count, replyBufferSize));
    auto& reading = readings[sender];
    auto identity = reading.read(datagram);
    for (const auto& question : reading.questions())
      co_await socket.async_send_to(asio::buffer(question), sender, nothrow);
    if (identity != ssc::Identity::receiver) continue;
    const ssc::Family* family = ssc::familyOfProduct(reading.product());
    addSscReceiver(registry, sender.address().to_string(), brands::sennheiser.port, reading.product(),
                   family ? family : reading.answeredFamily(), Found::scan);
    if (sender.address().is_v4()) answers.answeredAddresses.insert(sender.address().to_v4().to_uint());
    ++answers.count;
  }
}

// Every UHF-R that answers is added, and counted once however often it answers.
asio::awaitable<void> collectUhfrReplies(udp::socket& socket, Registry& registry, Answers& answers) {
  std::array<char, maxDatagramSize> buffer;
  std::set<asio::ip::address> heard;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error) co_return;
    std::string_view datagram(buffer.data(), std::min(count, replyBufferSize));
    if (!uhfr::holdsReport(datagram) || !heard.insert(sender.address()).second) continue;
    addOrWake(registry, sender.address().to_string(), protocols::uhfR.port, protocols::uhfR.brand, Found::scan,
              protocols::uhfR.name);
    if (sender.address().is_v4()) answers.answeredAddresses.insert(sender.address().to_v4().to_uint());
    ++answers.count;
  }
}

// A kind of receiver that the scan asks over UDP: on which port, with what, and how its answers
// are read.
struct UdpProbe {
  uint16_t port;
  std::string message;
  asio::awaitable<void> (*collect)(udp::socket& socket, Registry& registry, Answers& answers);
  // The local port asked from when it is free: a receiver may answer there rather than to the asking port.
  uint16_t preferredLocalPort = 0;
};

// One socket for every host, so that a large scan uses a single local port.
asio::awaitable<void> askOverUdp(Registry& registry, const std::vector<uint32_t>& hosts, const ScanTiming& timing,
                                 const UdpProbe& kind, Answers& answers) {
  udp::socket socket(co_await asio::this_coro::executor);
  if (openPreferring(socket, kind.preferredLocalPort)) co_return;
  // Probes to silent addresses on the link wait for address resolution inside the
  // send buffer; a larger buffer keeps the next sends from waiting behind them.
  boost::system::error_code smallerBufferIsStillUsable;
  socket.set_option(asio::socket_base::send_buffer_size(scanSendBufferBytes), smallerBufferIsStillUsable);
  for (uint32_t host : hosts) {
    udp::endpoint receiver(asio::ip::address_v4(host), kind.port);
    co_await socket.async_send_to(asio::buffer(kind.message), receiver, nothrow);
    co_await sleepFor(timing.betweenSends);
  }
  co_await (kind.collect(socket, registry, answers) || sleepFor(timing.listen));
}

// SSC receivers on UDP 45, and UHF-R receivers on UDP 2202 beside the Shure TCP port.
asio::awaitable<void> askOverUdp(Registry& registry, const std::vector<uint32_t>& hosts, const ScanTiming& timing,
                                 Answers& answers) {
  const UdpProbe sennheiser{brands::sennheiser.port, ssc::probeMessage(), collectSscReplies};
  const UdpProbe uhfR{protocols::uhfR.port, uhfr::probeRequest(), collectUhfrReplies, protocols::uhfR.port};
  co_await (askOverUdp(registry, hosts, timing, sennheiser, answers) &&
            askOverUdp(registry, hosts, timing, uhfR, answers));
}

// "Em 2 endereço(s) (a, b), hint." for the addresses, at most four of them named; empty when none.
std::string addressesRemark(const std::vector<std::string>& addresses, std::string_view hint) {
  constexpr size_t named = 4;
  if (addresses.empty()) return "";
  std::string listed;
  for (size_t i = 0; i < std::min(addresses.size(), named); ++i) listed += (i > 0 ? ", " : "") + addresses[i];
  if (addresses.size() > named) listed += "…";
  return " Em " + std::to_string(addresses.size()) + " endereço(s) (" + listed + "), " + std::string(hint) + ".";
}

// Hosts that refused the Shure port, or took it and said nothing, without being found as a
// receiver of the other kind: most likely a Shure receiver that keeps third-party control off.
std::string shurePortRemarks(const Answers& answers) {
  std::vector<std::string> refused, silent;
  for (uint32_t address : answers.refusedShurePort)
    if (!answers.answeredAddresses.contains(address)) refused.push_back(ipv4Text(address));
  for (uint32_t address : answers.silentOnShurePort)
    if (!answers.answeredAddresses.contains(address)) silent.push_back(ipv4Text(address));
  return addressesRemark(refused, shure::refusedHint) + addressesRemark(silent, shure::silentHint);
}

}  // namespace

std::vector<uint32_t> hostsOf(const Ipv4Network& network) {
  int prefix = network.prefix < 22 || network.prefix > 32 ? 24 : network.prefix;
  uint64_t blockSize = uint64_t(1) << (32 - prefix);
  uint32_t networkNumber = network.address & ~uint32_t(blockSize - 1);
  std::vector<uint32_t> hosts;
  for (uint64_t offset = 1; offset + 1 < blockSize; ++offset) {
    uint32_t host = networkNumber + uint32_t(offset);
    if (host != network.address) hosts.push_back(host);
  }
  return hosts;
}

std::vector<ScanNetwork> parseRange(std::string_view range) {
  std::vector<ScanNetwork> networks;
  size_t start = 0;
  for (;;) {
    size_t comma = range.find(',', start);
    // Pasted ranges may carry no-break and other Unicode spaces; they go like ASCII blanks.
    std::string piece(trimSpace(range.substr(start, comma - start)));
    if (piece.find('/') == std::string::npos) piece += "/24";
    if (auto network = parseNetwork(piece)) networks.push_back(*network);
    if (comma == std::string_view::npos) return networks;
    start = comma + 1;
  }
}

std::vector<uint32_t> distinctHosts(const std::vector<ScanNetwork>& networks) {
  std::vector<uint32_t> hosts;
  std::unordered_set<uint32_t> seen;
  for (const auto& network : networks) {
    if (!network.ipv4) continue;
    for (uint32_t host : hostsOf(*network.ipv4))
      if (seen.insert(host).second) hosts.push_back(host);
  }
  return hosts;
}

Scanner::Scanner(Registry& registry, const Log& log, LocalNetworks localNetworks, SlpListener& shureAnnouncements,
                 ScanTiming timing)
    : registry_(registry),
      log_(log),
      localNetworks_(std::move(localNetworks)),
      shureAnnouncements_(shureAnnouncements),
      timing_(timing) {}

asio::awaitable<void> Scanner::discover(std::string range) {
  if (state_.scanning) co_return;
  state_.scanning = true;
  state_.message = "Procurando…";
  // Not a guard object: a frame destroyed with the event loop must not touch a scanner already gone.
  std::exception_ptr failure;
  try {
    co_await scan(std::move(range));
  } catch (...) {
    failure = std::current_exception();
  }
  state_.scanning = false;
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<void> Scanner::scan(std::string range) {
  auto localNetworks = range.empty() ? localNetworks_() : std::vector<Ipv4Network>{};
  auto networks = range.empty() ? asScanNetworks(localNetworks) : parseRange(range);
  auto hosts = distinctHosts(networks);
  std::string labels = joinedLabels(networks);
  log_.write("Procurando receptores em " + labels + " (" + std::to_string(hosts.size()) + " endereços)");

  Answers answers;
  auto executor = co_await asio::this_coro::executor;
  // A typed range is what the user asked for; announcements widen only a scan of this computer's networks.
  std::optional<AnnouncedReceivers> announced;
  if (range.empty())
    announced.emplace(executor, registry_, shureAnnouncements_, std::move(localNetworks),
                      std::unordered_set<uint32_t>(hosts.begin(), hosts.end()), timing_.announcements);
  WaitGroup shureProbes(executor);
  Semaphore slots(executor, timing_.probesAtOnce);
  for (uint32_t host : hosts) {
    shureProbes.add();
    co_await slots.acquire();
    spawnTask(executor, askShure(registry_, host, timing_, answers), [&shureProbes, &slots] {
      slots.release();
      shureProbes.done();
    });
  }
  co_await askOverUdp(registry_, hosts, timing_, answers);
  int announcedAnswers = 0;
  if (announced) {
    // A UHF-R inside the scanned range answers the probe and announces itself: it counts once.
    for (uint32_t address : co_await announced->finish())
      if (answers.answeredAddresses.insert(address).second) ++announcedAnswers;
  }
  co_await shureProbes.wait();

  std::string summary = "Busca concluída em " + labels + ": " + std::to_string(answers.count + announcedAnswers) +
                        " aparelho(s) respondeu(ram)" +
                        (announcedAnswers > 0 ? " (" + std::to_string(announcedAnswers) + " por anúncio na rede)."
                                              : ".") +
                        shurePortRemarks(answers);
  state_.message = summary;
  log_.write(summary);
}

}  // namespace lintera
