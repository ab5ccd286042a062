#include "registry/probe_add.h"

#include <array>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "core/host_lookup.h"
#include "core/host_port.h"
#include "core/nothrow.h"
#include "core/text.h"
#include "core/udp_options.h"
#include "protocol/brands.h"
#include "protocol/probes.h"
#include "protocol/shure/framing.h"
#include "protocol/uhfr/frames.h"
#include "registry/registry.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// Frames until they tell what the host is; none when the connection ends first.
asio::awaitable<std::optional<shure::Identity>> readIdentity(asio::ip::tcp::socket& socket,
                                                             shure::IdentityReading& reading) {
  std::array<char, 1024> data;
  shure::FrameScanner scanner;
  for (;;) {
    auto [error, count] = co_await socket.async_read_some(asio::buffer(data), nothrow);
    if (error) co_return std::nullopt;
    std::string_view unread(data.data(), count);
    while (!unread.empty()) {
      auto scan = scanner.scan(unread);
      unread.remove_prefix(scan.used);
      if (scan.step == shure::FrameStep::tooLarge) co_return std::nullopt;
      if (scan.step != shure::FrameStep::frame) continue;
      if (auto identity = reading.read(scanner.takeFrame())) co_return identity;
    }
  }
}

// The first datagram from the host that the check takes (any, without one); false on a failed receive.
asio::awaitable<bool> receiveAnswer(asio::ip::udp::socket& socket, asio::ip::address from,
                                    bool (*answers)(std::string_view)) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    asio::ip::udp::endpoint sender;
    auto [error, count] = co_await socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error) co_return false;
    if (sender.address() != from || count == 0) continue;
    if (!answers || answers(std::string_view(buffer.data(), count))) co_return true;
  }
}

// Sends the message to the host's UDP port and waits for its answer, from a local port that is
// the preferred one when it is free (0: any).
asio::awaitable<bool> udpAnswers(std::string host, int64_t port, std::string message, uint16_t preferredLocalPort,
                                 Duration timeout, bool (*answers)(std::string_view) = nullptr) {
  auto found = co_await lookUpHost(host, timeout);
  auto address = firstIpv4(found);
  if (!address || port < 1 || port > 65535) co_return false;
  asio::ip::udp::socket socket(co_await asio::this_coro::executor);
  if (openPreferring(socket, preferredLocalPort)) co_return false;
  co_await socket.async_send_to(asio::buffer(message), {*address, static_cast<unsigned short>(port)}, nothrow);
  auto outcome = co_await (receiveAnswer(socket, *address, answers) || sleepFor(timeout));
  co_return outcome.index() == 0 && std::get<0>(outcome);
}

asio::awaitable<bool> answersNothing() { co_return false; }

}  // namespace

asio::awaitable<ShureProbe> probeShure(const std::string& host, int64_t port, Duration connectTimeout,
                                       Duration answerTimeout) {
  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  ShureProbe probe;
  probe.connect = co_await connectWithin(socket, host, static_cast<int>(port), connectTimeout);
  if (probe.connect) co_return probe;
  shure::IdentityReading reading;
  auto [writeError, written] = co_await asio::async_write(
      socket, asio::buffer(shure::identityQuery.data(), shure::identityQuery.size()), nothrow);
  if (!writeError) {
    auto outcome = co_await (readIdentity(socket, reading) || sleepFor(answerTimeout));
    auto decided = outcome.index() == 0 ? std::get<0>(outcome) : std::nullopt;
    probe.identity = decided.value_or(reading.atEnd());
  }
  probe.model = reading.model();
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return probe;
}

asio::awaitable<bool> sscAnswers(std::string host, int64_t port, Duration timeout) {
  co_return co_await udpAnswers(std::move(host), port, ssc::probeMessage(), {}, timeout);
}

asio::awaitable<bool> uhfrAnswers(std::string host, int64_t port, Duration timeout) {
  co_return co_await udpAnswers(std::move(host), port, uhfr::probeRequest(), protocols::uhfR.port, timeout,
                                uhfr::holdsReport);
}

asio::awaitable<std::pair<std::shared_ptr<Device>, Error>> probeAdd(Registry& registry, std::string text,
                                                                    ProbeTiming timing) {
  // Pasted addresses may carry no-break and other Unicode spaces; they go like ASCII blanks.
  std::string input(trimSpace(text));
  std::string host = input;
  int64_t port = 0;
  if (auto split = splitHostPort(input)) {
    host = split->host;
    port = leadingInteger(split->port).value_or(0);
  }
  bool portUsable = port >= 0 && port <= 65535;
  bool tcpRefused = false;
  if (portUsable && port != brands::sennheiser.port) {
    int64_t tcpPort = port == 0 ? brands::shure.port : port;
    auto probe = co_await probeShure(host, tcpPort, timing.tcp, timing.answer);
    if (!probe.connect && probe.identity == shure::Identity::otherDevice)
      co_return std::pair{std::shared_ptr<Device>{}, Error{shure::notAReceiverText(input, probe.model)}};
    if (!probe.connect)
      co_return std::pair{registry.addDevice(host, static_cast<int>(tcpPort), brands::shure.name), Error{}};
    tcpRefused = probe.connect == asio::error::connection_refused && tcpPort == brands::shure.port;
  }
  int64_t udpPort = (port == 0 || port == brands::shure.port) ? brands::sennheiser.port : port;
  // A UHF-R answers only over UDP, on the Shure port.
  bool askUhfr = portUsable && (port == 0 || port == protocols::uhfR.port);
  // Named, not conditional temporaries: g++ 12 destroys such a temporary of a co_await expression twice.
  auto uhfrProbe = askUhfr ? uhfrAnswers(host, protocols::uhfR.port, timing.udp) : answersNothing();
  auto sscProbe = portUsable ? sscAnswers(host, udpPort, timing.udp) : answersNothing();
  auto [uhfrAnswered, sscAnswered] = co_await (std::move(uhfrProbe) && std::move(sscProbe));
  if (uhfrAnswered)
    co_return std::pair{registry.addDevice(host, protocols::uhfR.port, protocols::uhfR.brand, protocols::uhfR.name),
                        Error{}};
  if (sscAnswered)
    co_return std::pair{registry.addDevice(host, static_cast<int>(udpPort), brands::sennheiser.name), Error{}};
  std::string failure = "nenhum receptor respondeu em " + input + " (Shure: TCP 2202 · Sennheiser: UDP 45)";
  // A host that refuses is there: most likely a receiver that does not let us in.
  if (tcpRefused) failure += "; " + std::string(shure::refusedHint);
  co_return std::pair{std::shared_ptr<Device>{}, Error{failure + " · " + ssc::legacyModeHint}};
}

}  // namespace lintera
