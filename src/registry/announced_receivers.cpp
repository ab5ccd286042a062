/*
 * Turns what receivers announce, or answer to service queries, into registry entries while a time
 * window is open. The constructor starts the announcement watch and two queries; their callbacks
 * lead to probe or addRack, and probe either takes a UHF-R at its word, wakes a known device or
 * starts probeOne. The set tried_ keeps an address and port from being handled twice, and tasks_
 * counts the running work. The callbacks hold this object's address, so finish must complete
 * before it is destroyed; it returns the addresses collected in answered_.
 */
#include "registry/announced_receivers.h"

#include <exception>
#include <string>

#include "core/spawn.h"
#include "discovery/ew_g3g4_query.h"
#include "discovery/ssc_service_query.h"
#include "protocol/brands.h"
#include "registry/device.h"
#include "registry/found_receiver.h"
#include "registry/probe_add.h"
#include "registry/registry.h"

namespace lintera {
namespace asio = boost::asio;

AnnouncedReceivers::AnnouncedReceivers(const asio::any_io_executor& executor, Registry& registry,
                                       SlpListener& shureAnnouncements, std::vector<Ipv4Network> networks,
                                       std::unordered_set<uint32_t> probedByScan, AnnouncementTiming timing)
    : executor_(executor),
      registry_(registry),
      shureAnnouncements_(shureAnnouncements),
      networks_(std::move(networks)),
      probedByScan_(std::move(probedByScan)),
      timing_(timing),
      windowClosed_(executor),
      tasks_(executor),
      slots_(executor, timing.probesAtOnce) {
  watch_ = shureAnnouncements.watch([this](uint32_t sender) { probe(sender, brands::shure.port, true); });
  // Senders heard before the watch began are handled here. One that turns up both ways is stopped
  // by tried_.
  for (uint32_t sender : shureAnnouncements.heardRecently()) probe(sender, brands::shure.port, true);
  // Counted before the spawn and uncounted when the task ends, so that finish cannot return while
  // a query may still call back.
  tasks_.add();
  spawnTask(executor_,
            askForSscServices(addressesOf(networks_), windowClosed_, timing_.query,
                              [this](const SscService& service) { probe(service.address, service.port, false); }),
            [this] { tasks_.done(); });
  tasks_.add();
  spawnTask(executor_,
            askForEwG3G4Racks(addressesOf(networks_), windowClosed_, timing_.query,
                              [this](const EwG3G4Rack& rack) { addRack(rack); }),
            [this] { tasks_.done(); });
}

// Its answer is all it takes: the unit named itself. Link-local units are taken too, whatever the
// networks' prefixes, since the request reaches only the link.
void AnnouncedReceivers::addRack(const EwG3G4Rack& rack) {
  if (windowClosed_.closed() || !tried_.insert({rack.address, protocols::ewG3G4.port}).second) return;
  std::string host = ipv4Text(rack.address);
  addOrWake(registry_, host, protocols::ewG3G4.port, protocols::ewG3G4.brand, Found::announcement,
            protocols::ewG3G4.name);
  // An entry that already has a model keeps it; the rack's answer only fills a gap.
  if (auto device = registry_.getDevice(host + ":" + std::to_string(protocols::ewG3G4.port));
      device && device->Model.empty())
    device->Model = rack.model;
  answered_.push_back(rack.address);
}

// The order matters: first no new announcements come in, then the closed window turns away late
// callbacks, and then the running tasks are awaited. Probes already started still run to their end
// and may add to answered_, so it is read last.
asio::awaitable<std::vector<uint32_t>> AnnouncedReceivers::finish() {
  watch_.reset();
  windowClosed_.close();
  co_await tasks_.wait();
  co_return answered_;
}

void AnnouncedReceivers::probe(uint32_t address, uint16_t port, bool shure) {
  if (windowClosed_.closed() || !onLocalNetwork(address, networks_)) return;
  if (shure) {
    // Comes before the probedByScan_ test, so a UHF-R is taken even when the scan covers its
    // address.
    if (auto model = shureAnnouncements_.uhfrModelOf(address); !model.empty()) {
      takeUhfr(address, model);
      return;
    }
  }
  // The scan probes each of its hosts on the usual port of each kind, and no other.
  uint16_t probedPort = shure ? brands::shure.port : brands::sennheiser.port;
  if (port == probedPort && probedByScan_.contains(address)) return;
  // The mark is set before the probe starts, so a repeated announcement during the probe does not
  // start a second one.
  if (!tried_.insert({address, port}).second) return;
  // A device already in the registry is woken without a probe and is not added to answered_.
  if (auto known = registry_.getDevice(ipv4Text(address) + ":" + std::to_string(port))) {
    addOrWake(registry_, known->Host, known->Port, known->Brand, Found::announcement);
    return;
  }
  tasks_.add();
  spawnTask(executor_, probeOne(address, port, shure), [this] { tasks_.done(); });
}

// Its announcement says what it is, and its answers may go where no probe hears them.
void AnnouncedReceivers::takeUhfr(uint32_t address, const std::string& model) {
  const Protocol& uhfR = protocols::uhfR;
  if (!tried_.insert({address, uhfR.port}).second) return;
  std::string host = ipv4Text(address);
  // Looked up before addOrWake, after which the entry would exist in either case. It decides
  // whether the address counts as newly answered.
  bool known = registry_.getDevice(host + ":" + std::to_string(uhfR.port)) != nullptr;
  auto device = addOrWake(registry_, host, uhfR.port, uhfR.brand, Found::announcement, uhfR.name);
  // An existing entry on this port may run under another protocol; its model is then left alone.
  if (device->Protocol == uhfR.name && device->Model.empty()) device->Model = model;
  if (!known) answered_.push_back(address);
}

asio::awaitable<void> AnnouncedReceivers::probeOne(uint32_t address, uint16_t port, bool shure) {
  // Waits for one of the timing.probesAtOnce slots, so a burst of announcements does not open that
  // many connections at once.
  co_await slots_.acquire();
  std::string host = ipv4Text(address);
  bool answered = false;
  std::shared_ptr<HandedConnection> opened;
  SscProbe ssc;
  if (shure) {
    auto probe = co_await probeShure(host, port, timing_.reply, timing_.reply);
    answered = probe.identity == shure::Identity::receiver;
    // The connection opened by the probe is kept and handed to the registry below, so it need not
    // be opened again.
    opened = std::move(probe.opened);
  } else {
    ssc = co_await probeSsc(host, port, timing_.reply);
    answered = ssc.identity == ssc::Identity::receiver;
  }
  // The slot covers just the network exchange; the registry work below does not hold up waiting
  // probes.
  slots_.release();
  // One that did not answer may be tried again when it is heard or answers the query again.
  if (!answered) {
    tried_.erase({address, port});
    co_return;
  }
  if (shure)
    addOrWake(registry_, host, port, brands::shure.name, Found::announcement, {}, std::move(opened));
  else
    addSscReceiver(registry_, host, port, ssc.product, ssc.family, Found::announcement);
  answered_.push_back(address);
}

}  // namespace lintera
