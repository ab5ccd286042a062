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
#include "registry/registry.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// Frames until they tell what the host is; none when the connection ends first. Every byte read
// is kept, for the driver that goes on with the connection.
asio::awaitable<std::optional<shure::Identity>> readIdentity(HandedConnection& connection,
                                                             shure::IdentityReading& reading) {
  std::array<char, 1024> data;
  shure::FrameScanner scanner;
  for (;;) {
    auto [error, count] = co_await connection.socket.async_read_some(asio::buffer(data), nothrow);
    if (error) co_return std::nullopt;
    connection.received.append(data.data(), count);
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

asio::awaitable<size_t> receiveOne(asio::ip::udp::socket& socket) {
  std::array<char, maxDatagramSize> buffer;
  auto [error, count] = co_await socket.async_receive(asio::buffer(buffer), nothrow);
  co_return error ? 0 : count;
}

}  // namespace

asio::awaitable<ShureProbe> probeShure(const std::string& host, int64_t port, Duration connectTimeout,
                                       Duration answerTimeout) {
  // Not awaited inside the initialiser: temporaries there do not outlive a suspension in g++ 12.
  auto executor = co_await asio::this_coro::executor;
  auto opened = std::make_shared<HandedConnection>(
      HandedConnection{asio::ip::tcp::socket(executor), std::string(shure::identityQuery), {}});
  ShureProbe probe;
  probe.connect = co_await connectWithin(opened->socket, host, static_cast<int>(port), connectTimeout);
  if (probe.connect) co_return probe;
  shure::IdentityReading reading;
  auto [writeError, written] = co_await asio::async_write(opened->socket, asio::buffer(opened->sent), nothrow);
  if (!writeError) {
    auto outcome = co_await (readIdentity(*opened, reading) || sleepFor(answerTimeout));
    auto decided = outcome.index() == 0 ? std::get<0>(outcome) : std::nullopt;
    probe.identity = decided.value_or(reading.atEnd());
    probe.opened = std::move(opened);
  }
  probe.model = reading.model();
  co_return probe;
}

asio::awaitable<bool> sscAnswers(std::string host, int64_t port, Duration timeout) {
  auto executor = co_await asio::this_coro::executor;
  auto found = co_await lookUpHost(host, timeout);
  auto address = firstIpv4(found);
  if (!address || port < 1 || port > 65535) co_return false;
  asio::ip::udp::socket socket(executor);
  boost::system::error_code error;
  socket.open(asio::ip::udp::v4(), error);
  if (!error) socket.connect({*address, static_cast<unsigned short>(port)}, error);
  if (error) co_return false;
  ignoreConnectionResets(socket);
  std::string probe = ssc::probeMessage();
  co_await socket.async_send(asio::buffer(probe), nothrow);
  auto outcome = co_await (receiveOne(socket) || sleepFor(timeout));
  co_return outcome.index() == 0 && std::get<0>(outcome) > 0;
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
      co_return std::pair{
          registry.addDevice(host, static_cast<int>(tcpPort), brands::shure.name, {}, std::move(probe.opened)),
          Error{}};
    tcpRefused = probe.connect == asio::error::connection_refused && tcpPort == brands::shure.port;
  }
  int64_t udpPort = (port == 0 || port == brands::shure.port) ? brands::sennheiser.port : port;
  if (portUsable && co_await sscAnswers(host, udpPort, timing.udp))
    co_return std::pair{registry.addDevice(host, static_cast<int>(udpPort), brands::sennheiser.name), Error{}};
  std::string failure = "nenhum receptor respondeu em " + input + " (Shure: TCP 2202 · Sennheiser: UDP 45)";
  // A host that refuses is there: most likely a receiver that does not let us in.
  if (tcpRefused) failure += "; " + std::string(shure::refusedHint);
  co_return std::pair{std::shared_ptr<Device>{}, Error{failure + " · " + ssc::legacyModeHint}};
}

}  // namespace lintera
