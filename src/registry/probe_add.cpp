#include "registry/probe_add.h"

#include <array>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "core/host_lookup.h"
#include "core/host_port.h"
#include "core/nothrow.h"
#include "core/text.h"
#include "core/udp_options.h"
#include "drivers/shared_udp_port.h"
#include "protocol/brands.h"
#include "protocol/ew_g/records.h"
#include "protocol/probes.h"
#include "protocol/shure/framing.h"
#include "protocol/uhfr/frames.h"
#include "registry/found_receiver.h"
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

// Datagrams until they tell what answers there; none when the socket fails first.
asio::awaitable<std::optional<ssc::Identity>> readSscIdentity(asio::ip::udp::socket& socket,
                                                              ssc::IdentityReading& reading) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    auto [error, count] = co_await socket.async_receive(asio::buffer(buffer), nothrow);
    if (error) co_return std::nullopt;
    if (auto identity = reading.read(std::string_view(buffer.data(), count))) co_return identity;
    for (const auto& question : reading.questions()) co_await socket.async_send(asio::buffer(question), nothrow);
  }
}

// The first datagram from the host that the check takes; false on a failed receive.
asio::awaitable<bool> receiveAnswer(asio::ip::udp::socket& socket, asio::ip::address from,
                                    bool (*answers)(std::string_view)) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    asio::ip::udp::endpoint sender;
    auto [error, count] = co_await socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error) co_return false;
    if (sender.address() != from || count == 0) continue;
    if (answers(std::string_view(buffer.data(), count))) co_return true;
  }
}

// What stands in for a probe that is not asked: its "nothing answered".
template <class Result>
asio::awaitable<Result> nothingAsked() {
  co_return Result{};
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

asio::awaitable<SscProbe> probeSsc(std::string host, int64_t port, Duration timeout) {
  auto executor = co_await asio::this_coro::executor;
  auto found = co_await lookUpHost(host, timeout);
  auto address = firstIpv4(found);
  if (!address || port < 1 || port > 65535) co_return SscProbe{};
  asio::ip::udp::socket socket(executor);
  boost::system::error_code error;
  socket.open(asio::ip::udp::v4(), error);
  if (!error) socket.connect({*address, static_cast<unsigned short>(port)}, error);
  if (error) co_return SscProbe{};
  ignoreConnectionResets(socket);
  std::string probe = ssc::probeMessage();
  co_await socket.async_send(asio::buffer(probe), nothrow);
  ssc::IdentityReading reading;
  auto outcome = co_await (readSscIdentity(socket, reading) || sleepFor(timeout));
  auto decided = outcome.index() == 0 ? std::get<0>(outcome) : std::nullopt;
  SscProbe result{decided.value_or(reading.atEnd()), reading.product(), ssc::familyOfProduct(reading.product())};
  if (!result.family) result.family = reading.answeredFamily();
  co_return result;
}

asio::awaitable<bool> ewG3G4Answers(SharedUdpPort& port, std::string host, Duration timeout) {
  auto address = firstIpv4(co_await lookUpHost(host, timeout));
  if (!address) co_return false;
  asio::steady_timer heard(co_await asio::this_coro::executor);
  heard.expires_after(timeout);
  bool answered = false;
  auto listening = port.listen(*address, [&](std::string_view) {
    answered = true;
    heard.cancel();
  });
  co_await port.send(ewg::commandRecord("Name"), {*address, port.port()});
  if (!answered) co_await heard.async_wait(nothrow);
  co_return answered;
}

asio::awaitable<bool> uhfrAnswers(std::string host, int64_t port, Duration timeout) {
  auto address = firstIpv4(co_await lookUpHost(host, timeout));
  if (!address || port < 1 || port > 65535) co_return false;
  asio::ip::udp::socket socket(co_await asio::this_coro::executor);
  // From the port it may answer to, when that is free.
  if (openPreferring(socket, protocols::uhfR.port)) co_return false;
  std::string request = uhfr::probeRequest();
  co_await socket.async_send_to(asio::buffer(request), {*address, static_cast<unsigned short>(port)}, nothrow);
  auto outcome = co_await (receiveAnswer(socket, *address, uhfr::holdsReport) || sleepFor(timeout));
  co_return outcome.index() == 0 && std::get<0>(outcome);
}

asio::awaitable<std::pair<std::shared_ptr<Device>, Error>> probeAdd(Registry& registry, std::string text,
                                                                    ProbeTiming timing, SharedUdpPort& ewG3G4Port) {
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
  // Typed with the racks' port, the address can only be one of them.
  bool ewG3G4Only = port == protocols::ewG3G4.port;
  if (portUsable && port != brands::sennheiser.port && !ewG3G4Only) {
    int64_t tcpPort = port == 0 ? brands::shure.port : port;
    auto probe = co_await probeShure(host, tcpPort, timing.tcp, timing.answer);
    if (!probe.connect && probe.identity == shure::Identity::otherDevice)
      co_return std::pair{std::shared_ptr<Device>{}, Error{shure::notAReceiverText(input, probe.model)}};
    if (!probe.connect)
      co_return std::pair{registry.addDevice(host, static_cast<int>(tcpPort), brands::shure.name, {}, Found::typed,
                                             std::move(probe.opened)),
                          Error{}};
    tcpRefused = probe.connect == asio::error::connection_refused && tcpPort == brands::shure.port;
  }
  int64_t udpPort = (port == 0 || port == brands::shure.port) ? brands::sennheiser.port : port;
  // A UHF-R answers only over UDP, on the Shure port; an SSC receiver and a rack on the same host
  // answer on other ports. The bare address asks them all at once.
  bool askUhfr = portUsable && !ewG3G4Only && (port == 0 || port == protocols::uhfR.port);
  bool askSsc = portUsable && !ewG3G4Only;
  bool askEwG3G4 = port == 0 || ewG3G4Only;
  // Named, not conditional temporaries: g++ 12 destroys such a temporary of a co_await expression twice.
  auto uhfrProbe = askUhfr ? uhfrAnswers(host, protocols::uhfR.port, timing.udp) : nothingAsked<bool>();
  auto sscProbe = askSsc ? probeSsc(host, udpPort, timing.udp) : nothingAsked<SscProbe>();
  auto rackProbe = askEwG3G4 ? ewG3G4Answers(ewG3G4Port, host, timing.udp) : nothingAsked<bool>();
  auto [uhfrAnswered, ssc, rack] = co_await (std::move(uhfrProbe) && std::move(sscProbe) && std::move(rackProbe));
  if (uhfrAnswered)
    co_return std::pair{registry.addDevice(host, protocols::uhfR.port, protocols::uhfR.brand, protocols::uhfR.name),
                        Error{}};
  if (ssc.identity == ssc::Identity::otherDevice)
    co_return std::pair{std::shared_ptr<Device>{}, Error{shure::notAReceiverText(input, ssc.product)}};
  if (ssc.identity == ssc::Identity::receiver)
    co_return std::pair{
        addSscReceiver(registry, host, static_cast<int>(udpPort), ssc.product, ssc.family, Found::typed), Error{}};
  if (rack)
    co_return std::pair{
        registry.addDevice(host, protocols::ewG3G4.port, protocols::ewG3G4.brand, protocols::ewG3G4.name), Error{}};
  // No rack can answer while another program holds the port they answer to.
  if (askEwG3G4 && ewG3G4Port.unavailable())
    co_return std::pair{std::shared_ptr<Device>{},
                        Error{"nenhum receptor respondeu em " + input + " · " + *ewG3G4Port.unavailable()}};
  std::string failure = "nenhum receptor respondeu em " + input + " (Shure: TCP 2202 · Sennheiser: UDP 45" +
                        (askEwG3G4 ? " · Sennheiser ew G3/G4: UDP 53212)" : ")");
  // A host that refuses is there: most likely a receiver that does not let us in.
  if (tcpRefused) failure += "; " + std::string(shure::refusedHint);
  co_return std::pair{std::shared_ptr<Device>{}, Error{failure + " · " + ssc::legacyModeHint}};
}

}  // namespace lintera
