#include "discovery/slp_listener.h"

#include <array>
#include <string_view>

#include <boost/asio/ip/udp.hpp>

#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/timed.h"
#include "core/udp_options.h"
#include "discovery/heard_addresses.h"
#include "discovery/multicast.h"
#include "discovery/slp_message.h"

namespace lintera {
namespace asio = boost::asio;
using asio::ip::udp;

namespace {
// Far more receivers than any event has; a bound against a flood of forged senders.
constexpr size_t maxHeard = 4096;
}  // namespace

// Shared with the listening tasks, which the event loop may outlive the listener with.
struct SlpListenerState {
  SlpListenerState(asio::any_io_executor executor, SlpListener::InterfaceAddresses interfaces, SlpTiming timing)
      : interfaces(std::move(interfaces)), timing(timing), heard(timing.memory, maxHeard), socket(executor) {}

  SlpListener::InterfaceAddresses interfaces;
  SlpTiming timing;
  HeardAddresses heard;
  std::weak_ptr<const std::function<void(uint32_t)>> watcher;
  udp::socket socket;
};

namespace {

asio::awaitable<void> listenForAnnouncements(std::shared_ptr<SlpListenerState> state) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await state->socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error == asio::error::operation_aborted || !state->socket.is_open()) co_return;
    if (error || !sender.address().is_v4() || !isSlpMessage(std::string_view(buffer.data(), count))) continue;
    uint32_t address = sender.address().to_v4().to_uint();
    state->heard.heard(address, std::chrono::steady_clock::now());
    if (auto watcher = state->watcher.lock()) (*watcher)(address);
  }
}

asio::awaitable<void> keepJoined(std::shared_ptr<SlpListenerState> state) {
  for (;;) {
    co_await sleepFor(state->timing.rejoinEvery);
    joinOnInterfaces(state->socket, slpGroup, state->interfaces());
  }
}

}  // namespace

SlpListener::SlpListener(asio::any_io_executor executor, InterfaceAddresses interfaces, SlpTiming timing)
    : state_(std::make_shared<SlpListenerState>(std::move(executor), std::move(interfaces), timing)) {}

void SlpListener::start() {
  boost::system::error_code error;
  auto executor = state_->socket.get_executor();
  state_->socket = openMulticastReceiver(executor, slpPort, slpGroup, state_->interfaces(), error);
  if (error) return;
  spawnTask(executor, listenForAnnouncements(state_));
  spawnTask(executor, keepJoined(state_));
}

std::vector<uint32_t> SlpListener::heardRecently() const {
  return state_->heard.recent(std::chrono::steady_clock::now());
}

SlpListener::Watch SlpListener::watch(std::function<void(uint32_t)> heard) {
  auto kept = std::make_shared<const std::function<void(uint32_t)>>(std::move(heard));
  state_->watcher = kept;
  return kept;
}

}  // namespace lintera
