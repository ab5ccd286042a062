/*
 * Listens for SLP announcements and remembers who sent them, along with the UHF-R model where one
 * was named. start() spawns openAndListen, which tries until the port opens, then spawns
 * followInterfaces to keep the group memberships up and goes on to receive in
 * listenForAnnouncements. These tasks and the listener share one SlpListenerState, where the tasks
 * store what the listener's queries read. A registered watcher is called after each accepted
 * announcement has been stored.
 */
#include "discovery/slp_listener.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <boost/asio/ip/udp.hpp>

#include "core/log.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/timed.h"
#include "core/udp_options.h"
#include "discovery/heard_addresses.h"
#include "discovery/multicast.h"
#include "discovery/slp_message.h"
#include "protocol/uhfr/frames.h"

namespace lintera {
namespace asio = boost::asio;
using asio::ip::udp;

namespace {
// Far more receivers than any event has; a bound against a flood of forged senders.
constexpr size_t maxHeard = 4096;
}  // namespace

// Shared with the listening tasks, which the event loop may outlive the listener with.
struct SlpListenerState {
  SlpListenerState(asio::any_io_executor executor, const Log& log, SlpListener::InterfaceAddresses interfaces,
                   SlpTiming timing)
      : log(log), interfaces(std::move(interfaces)), timing(timing), heard(timing.memory, maxHeard), socket(executor) {}

  // Only a reference: the log must outlive the tasks, not just the listener.
  const Log& log;
  SlpListener::InterfaceAddresses interfaces;
  SlpTiming timing;
  HeardAddresses heard;
  std::weak_ptr<const std::function<void(uint32_t)>> watcher;
  // Senders whose last announcement named a UHF-R class, bounded as the heard ones are.
  std::map<uint32_t, std::string> uhfrModels;
  udp::socket socket;
};

namespace {

asio::awaitable<void> listenForAnnouncements(std::shared_ptr<SlpListenerState> state) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await state->socket.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (error == asio::error::operation_aborted || !state->socket.is_open()) co_return;
    if (error) {
      // Without this pause an error that persists would make the loop spin.
      co_await sleepFor(state->timing.afterReceiveError);
      continue;
    }
    std::string_view message(buffer.data(), count);
    if (!sender.address().is_v4() || !isSlpMessage(message)) continue;
    uint32_t address = sender.address().to_v4().to_uint();
    // An announcement without a UHF-R class removes the sender's earlier model. At the limit new
    // senders get no entry, while known ones are still updated.
    if (auto model = uhfr::modelOfDeviceClass(slpDeviceClass(message)); model.empty())
      state->uhfrModels.erase(address);
    else if (state->uhfrModels.size() < maxHeard || state->uhfrModels.contains(address))
      state->uhfrModels[address] = std::string(model);
    state->heard.heard(address, std::chrono::steady_clock::now());
    // The locked pointer keeps the callback alive during the call, even if its owner lets go of it
    // meanwhile.
    if (auto watcher = state->watcher.lock()) (*watcher)(address);
  }
}

// Joins the group on every address not seen at the last look, and on all of them now and then.
asio::awaitable<void> followInterfaces(std::shared_ptr<SlpListenerState> state) {
  std::vector<uint32_t> seen = state->interfaces();
  auto lastFullJoin = std::chrono::steady_clock::now();
  for (;;) {
    co_await sleepFor(state->timing.lookForInterfaces);
    if (!state->socket.is_open()) co_return;
    auto now = std::chrono::steady_clock::now();
    std::vector<uint32_t> current = state->interfaces();
    std::vector<uint32_t> toJoin;
    // An address that vanished and returned between two looks does not appear new, though its
    // membership may be gone; the periodic full join restores it.
    bool everyOne = now - lastFullJoin >= state->timing.rejoinEvery;
    // If A was seen and A and B are there now, only B is joined, or both when a full join is due.
    for (uint32_t address : current)
      if (everyOne || std::find(seen.begin(), seen.end(), address) == seen.end()) toJoin.push_back(address);
    if (everyOne) lastFullJoin = now;
    joinOnInterfaces(state->socket, slpGroup, toJoin);
    // Replaced, not merged, so an address missing at one look counts as new when it comes back.
    seen = std::move(current);
  }
}

asio::awaitable<void> openAndListen(std::shared_ptr<SlpListenerState> state) {
  auto executor = state->socket.get_executor();
  for (bool told = false;; told = true) {
    boost::system::error_code error;
    // The interfaces are asked for at each attempt, so those that came up while the port was taken
    // are joined too.
    state->socket = openMulticastReceiver(executor, slpPort, slpGroup, state->interfaces(), error);
    if (!error) break;
    // Only the first failure is logged; later attempts fail silently.
    if (!told)
      state->log.write("Não foi possível ouvir os anúncios dos receptores Shure: a porta UDP " +
                       std::to_string(slpPort) +
                       " está ocupada por um programa que não a compartilha. A busca ainda os encontra nos "
                       "endereços que testa, e a porta será tentada de novo.");
    co_await sleepFor(state->timing.retryOpen);
  }
  // Started only now because it ends as soon as it finds the socket closed.
  spawnTask(executor, followInterfaces(state));
  co_await listenForAnnouncements(state);
}

}  // namespace

SlpListener::SlpListener(asio::any_io_executor executor, const Log& log, InterfaceAddresses interfaces,
                         SlpTiming timing)
    : state_(std::make_shared<SlpListenerState>(std::move(executor), log, std::move(interfaces), timing)) {}

void SlpListener::start() { spawnTask(state_->socket.get_executor(), openAndListen(state_)); }

std::vector<uint32_t> SlpListener::heardRecently() const {
  return state_->heard.recent(std::chrono::steady_clock::now());
}

std::string SlpListener::uhfrModelOf(uint32_t sender) const {
  auto found = state_->uhfrModels.find(sender);
  return found == state_->uhfrModels.end() ? std::string() : found->second;
}

SlpListener::Watch SlpListener::watch(std::function<void(uint32_t)> heard) {
  auto kept = std::make_shared<const std::function<void(uint32_t)>>(std::move(heard));
  // There is one place for a watcher, so a new one replaces the last. The state holds it weakly:
  // calls go on only as long as the returned Watch is kept.
  state_->watcher = kept;
  return kept;
}

}  // namespace lintera
