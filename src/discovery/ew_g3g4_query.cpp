/*
 * Multicasts a devinfo request through each given interface and reports the answers through a
 * callback. Two coroutines share one socket and race each other: readAnswers receives until it is
 * cancelled, while askUntilClosed sends the requests and then waits for the window to close. The
 * closing window ends the asking side, which cancels the pending receive and so completes the
 * query.
 */
#include "discovery/ew_g3g4_query.h"

#include <array>
#include <string_view>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/nothrow.h"
#include "core/stop_signal.h"
#include "core/timed.h"
#include "core/udp_options.h"
#include "discovery/multicast.h"
#include "protocol/ew_g/devinfo.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;

namespace {

asio::awaitable<void> readAnswers(udp::socket& socket, const std::function<void(const EwG3G4Rack&)>& found) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error == asio::error::operation_aborted) co_return;
    // Other receive errors are passed over, so one bad receive does not end the search.
    if (error || !sender.address().is_v4() || sender.port() != ewg::devinfoPort) continue;
    if (auto answer = ewg::readDevinfoAnswer(std::string_view(buffer.data(), count)))
      found({sender.address().to_v4().to_uint(), answer->model});
  }
}

asio::awaitable<void> askUntilClosed(udp::socket& socket, const std::vector<uint32_t>& interfaces,
                                     StopSignal& windowClosed, MdnsTiming timing) {
  const std::string request = ewg::devinfoRequest();
  for (int sent = 0; sent < timing.queries; ++sent) {
    // The pause comes before every request but the first: three queries have two pauses.
    if (sent > 0 && co_await sleepOrStop(windowClosed, timing.repeat)) co_return;
    co_await sendOnInterfaces(socket, request, ewg::devinfoGroup, ewg::devinfoPort, interfaces);
  }
  // Keeps the race open after the last request so that late answers are still read.
  co_await windowClosed.wait();
}

}  // namespace

asio::awaitable<void> askForEwG3G4Racks(std::vector<uint32_t> interfaces, StopSignal& windowClosed, MdnsTiming timing,
                                        std::function<void(const EwG3G4Rack&)> found) {
  if (interfaces.empty()) co_return;
  udp::socket socket(co_await asio::this_coro::executor);
  if (openOnAnyPort(socket)) co_return;
  // Both sides borrow from this frame, which stays until both have ended.
  co_await (readAnswers(socket, found) || askUntilClosed(socket, interfaces, windowClosed, timing));
}

}  // namespace lintera
