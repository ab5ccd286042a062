/*
 * Keeps the receivers in a map keyed by "host:port" and runs one restarting driver task for each
 * record. addDevice creates the record, hands it a driver and starts the task; removeDevice and
 * endAll close the record's stop signal, which ends the restarts. driversRunning_ counts the
 * tasks, and the end of each one wakes endAll through the driverEnded_ timer. The tasks' end
 * callback uses the registry itself, so it must outlive them.
 */
#include "registry/registry.h"

#include <algorithm>
#include <chrono>

#include <boost/asio/post.hpp>

#include "core/log.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/stop_signal.h"
#include "registry/driver.h"
#include "registry/receiver_label.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

// Keeps a driver that fails at once after every start from taking the loop for itself.
constexpr auto driverRestartPause = std::chrono::seconds(1);

}  // namespace

Registry::Registry(asio::any_io_executor executor, const Log& log, DriverFactory makeDriver,
                   std::function<void()> membershipChanged)
    : executor_(std::move(executor)),
      log_(log),
      makeDriver_(std::move(makeDriver)),
      membershipChanged_(std::move(membershipChanged)),
      driverEnded_(executor_) {}

std::shared_ptr<Device> Registry::addDevice(const std::string& host, int port, const std::string& brand,
                                            const std::string& protocol, Found found,
                                            std::shared_ptr<HandedConnection> opened) {
  std::string id = host + ":" + std::to_string(port);
  // A known record comes back unchanged: the brand, protocol and origin passed this time are
  // ignored.
  if (auto known = devices_.find(id); known != devices_.end()) return known->second;

  auto device = std::make_shared<Device>();
  device->ID = id;
  device->Host = host;
  device->Port = port;
  device->Brand = brand;
  device->Protocol = protocol;
  device->found = found;
  device->drv = makeDriver_(brand, protocol);
  // Must come before the task starts, so that run already finds the open connection.
  if (opened) device->drv->takeOver(std::move(opened));
  device->stop = std::make_shared<StopSignal>(executor_);
  devices_.emplace(id, device);

  // Model and name are not known yet: the record's "online" line carries them.
  log_.write("Receptor adicionado: " + receiverLabel(*device));
  // Raised before the task is spawned, because its end callback lowers this unsigned counter.
  ++driversRunning_;
  // The lambdas hold the record by shared pointer, so it outlives its removal from the map until
  // the driver has ended.
  spawnRestarting(
      executor_, [device] { return device->drv->run(device); }, [device] { return !device->stop->closed(); },
      driverRestartPause,
      [this] {
        --driversRunning_;
        driverEnded_.cancel();
      });
  // Posted, so the caller has its record before the callback runs; the task carries its own copy
  // of the function.
  asio::post(executor_, [changed = membershipChanged_] { changed(); });
  return device;
}

void Registry::removeDevice(const std::string& id) {
  auto found = devices_.find(id);
  if (found == devices_.end()) return;
  auto device = found->second;
  // Erased before the callback, which therefore sees the list without it. The old driver may still
  // be winding down, and adding the same address now makes a fresh record.
  devices_.erase(found);
  device->stop->close();
  membershipChanged_();
}

std::shared_ptr<Device> Registry::getDevice(const std::string& id) const {
  auto found = devices_.find(id);
  return found == devices_.end() ? nullptr : found->second;
}

std::vector<DeviceView> Registry::listDevices() const {
  std::vector<DeviceView> views;
  views.reserve(devices_.size());
  for (const auto& [id, device] : devices_) views.push_back(device->snapshot());
  sortForListing(views);
  return views;
}

std::vector<std::shared_ptr<const Device>> Registry::records() const {
  std::vector<std::shared_ptr<const Device>> records;
  records.reserve(devices_.size());
  for (const auto& [id, device] : devices_) records.push_back(device);
  sortForListing(records);
  return records;
}

std::vector<std::string> Registry::rememberedEntries() const {
  std::vector<std::string> entries;
  for (const auto& [id, device] : devices_) {
    std::string entry = device->addr() + "|" + device->Brand;
    if (!device->Protocol.empty()) entry += "|" + device->Protocol;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace lintera

namespace lintera {

// Waits on the counter rather than the list, so drivers of receivers removed earlier are waited
// for too. With three running, each end cancels the timer and the loop checks again, until the
// count is zero or the deadline passes.
boost::asio::awaitable<void> Registry::endAll(Duration limit) {
  for (const auto& [id, device] : devices_) device->stop->close();
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (driversRunning_ > 0 && std::chrono::steady_clock::now() < deadline) {
    // Set anew on each round, since a cancelled wait has to be armed again for the same deadline.
    driverEnded_.expires_at(deadline);
    co_await driverEnded_.async_wait(nothrow);
  }
}

}  // namespace lintera
