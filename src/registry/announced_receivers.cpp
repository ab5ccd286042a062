#include "registry/announced_receivers.h"

#include <exception>
#include <string>

#include "core/spawn.h"
#include "discovery/ssc_service_query.h"
#include "protocol/brands.h"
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
      networks_(std::move(networks)),
      probedByScan_(std::move(probedByScan)),
      timing_(timing),
      windowClosed_(executor),
      tasks_(executor),
      slots_(executor, timing.probesAtOnce) {
  watch_ = shureAnnouncements.watch([this](uint32_t sender) { probe(sender, brands::shure.port, true); });
  for (uint32_t sender : shureAnnouncements.heardRecently()) probe(sender, brands::shure.port, true);
  tasks_.add();
  spawnTask(executor_,
            askForSscServices(addressesOf(networks_), windowClosed_, timing_.query,
                              [this](const SscService& service) { probe(service.address, service.port, false); }),
            [this] { tasks_.done(); });
}

asio::awaitable<std::vector<uint32_t>> AnnouncedReceivers::finish() {
  watch_.reset();
  windowClosed_.close();
  co_await tasks_.wait();
  co_return answered_;
}

void AnnouncedReceivers::probe(uint32_t address, uint16_t port, bool shure) {
  if (windowClosed_.closed() || !onLocalNetwork(address, networks_)) return;
  // The scan probes each of its hosts on the usual port of each kind, and no other.
  uint16_t probedPort = shure ? brands::shure.port : brands::sennheiser.port;
  if (port == probedPort && probedByScan_.contains(address)) return;
  if (!tried_.insert({address, port}).second) return;
  if (auto known = registry_.getDevice(ipv4Text(address) + ":" + std::to_string(port))) {
    addOrWake(registry_, known->Host, known->Port, known->Brand, Found::announcement);
    return;
  }
  tasks_.add();
  spawnTask(executor_, probeOne(address, port, shure), [this] { tasks_.done(); });
}

asio::awaitable<void> AnnouncedReceivers::probeOne(uint32_t address, uint16_t port, bool shure) {
  co_await slots_.acquire();
  std::string host = ipv4Text(address);
  bool answered = false;
  if (shure)
    answered = (co_await probeShure(host, port, timing_.reply, timing_.reply)).identity == shure::Identity::receiver;
  else
    answered = co_await sscAnswers(host, port, timing_.reply);
  slots_.release();
  // One that did not answer may be tried again when it is heard or answers the query again.
  if (!answered) {
    tried_.erase({address, port});
    co_return;
  }
  addOrWake(registry_, host, port, shure ? brands::shure.name : brands::sennheiser.name, Found::announcement);
  answered_.push_back(address);
}

}  // namespace lintera
