#include "discovery/ssc_service_query.h"

#include <array>
#include <string_view>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/nothrow.h"
#include "core/stop_signal.h"
#include "core/timed.h"
#include "core/udp_options.h"
#include "discovery/multicast.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;

namespace {

constexpr int mdnsHops = 255;

// The reader follows the answers of this one window; what it finds missing is asked at once.
asio::awaitable<void> readAnswers(udp::socket& socket, SscServiceReader& reader,
                                  const std::vector<uint32_t>& interfaces, bool oneShot, Duration afterReceiveError,
                                  const std::function<void(const SscService&)>& found) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error == asio::error::operation_aborted) co_return;
    if (error) {
      co_await sleepFor(afterReceiveError);
      continue;
    }
    if (!sender.address().is_v4()) continue;
    auto step = reader.read(std::string_view(buffer.data(), count), sender.port());
    for (const auto& service : step.found) found(service);
    if (!step.toAsk.empty())
      co_await sendOnInterfaces(socket, sscQuery(step.toAsk, reader.instances(), oneShot), mdnsGroup, mdnsPort,
                                interfaces);
  }
}

asio::awaitable<void> queryUntilClosed(udp::socket& socket, const SscServiceReader& reader,
                                       const std::vector<uint32_t>& interfaces, bool oneShot, StopSignal& windowClosed,
                                       MdnsTiming timing) {
  const std::vector<dns::Question> instances = {{std::string(sscServiceName), dns::PTR, dns::classIn}};
  for (int sent = 0; sent < timing.queries; ++sent) {
    if (sent > 0 && co_await sleepOrStop(windowClosed, timing.repeat)) co_return;
    co_await sendOnInterfaces(socket, sscQuery(instances, reader.instances(), oneShot), mdnsGroup, mdnsPort,
                              interfaces);
  }
  co_await windowClosed.wait();
}

}  // namespace

asio::awaitable<void> askForSscServices(std::vector<uint32_t> interfaces, StopSignal& windowClosed, MdnsTiming timing,
                                        std::function<void(const SscService&)> found) {
  if (interfaces.empty()) co_return;
  // Asked from the multicast DNS port, responders answer to the group, in as many datagrams
  // as they need, and honour known answers. A query from any other port is a one-shot query:
  // answered in one datagram of 512 bytes, what does not fit dropped (Avahi does so), known
  // answers ignored. It is the way out when the port cannot be shared here.
  auto executor = co_await asio::this_coro::executor;
  boost::system::error_code portNotShared;
  udp::socket socket = openMulticastReceiver(executor, mdnsPort, mdnsGroup, interfaces, portNotShared);
  bool oneShot = portNotShared.failed();
  if (oneShot && openOnAnyPort(socket)) co_return;
  boost::system::error_code defaultHopsStillReachTheLink;
  socket.set_option(asio::ip::multicast::hops(mdnsHops), defaultHopsStillReachTheLink);
  SscServiceReader reader;
  co_await (readAnswers(socket, reader, interfaces, oneShot, timing.afterReceiveError, found) ||
            queryUntilClosed(socket, reader, interfaces, oneShot, windowClosed, timing));
}

}  // namespace lintera
