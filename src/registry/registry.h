#pragma once
// The program's one list of known receivers, each with its running driver.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/timed.h"

#include "registry/device.h"
#include "registry/own_changes.h"

namespace lintera {

class Log;
struct HandedConnection;

class Registry {
 public:
  using DriverFactory = std::function<std::shared_ptr<Driver>(const std::string& brand, const std::string& protocol)>;
  // membershipChanged runs after a receiver entered (in a task of its own) or left the list.
  Registry(boost::asio::any_io_executor executor, const Log& log, DriverFactory makeDriver,
           std::function<void()> membershipChanged);

  // The record for that host and port, made (and its driver started) when it is new. The protocol
  // is empty for the brand's usual one. A new record's driver goes on with the connection a probe
  // opened, when there is one; a known record lets it close.
  std::shared_ptr<Device> addDevice(const std::string& host, int port, const std::string& brand,
                                    const std::string& protocol = {}, Found found = Found::typed,
                                    std::shared_ptr<HandedConnection> opened = {});
  void removeDevice(const std::string& id);
  std::shared_ptr<Device> getDevice(const std::string& id) const;
  std::vector<DeviceView> listDevices() const;
  // Every live record, in list order (sortForListing), without the copies listDevices makes.
  std::vector<std::shared_ptr<const Device>> records() const;
  // The channels this program is changing now.
  OwnChanges& ownChanges() { return ownChanges_; }
  const OwnChanges& ownChanges() const { return ownChanges_; }
  // One "addr|brand" entry per receiver, as the configuration remembers them, with "|protocol"
  // added for a receiver that speaks another protocol than its brand's usual one.
  std::vector<std::string> rememberedEntries() const;
  // The program ends: every driver is told to stop (and leaves its receiver as it found it);
  // completes once all have ended or the limit has passed. The list stays as it is.
  boost::asio::awaitable<void> endAll(Duration limit);
  // Where what is learnt about a receiver at its adding goes.
  const Log& log() const { return log_; }

 private:
  boost::asio::any_io_executor executor_;
  const Log& log_;
  DriverFactory makeDriver_;
  std::function<void()> membershipChanged_;
  std::map<std::string, std::shared_ptr<Device>> devices_;
  OwnChanges ownChanges_;
  size_t driversRunning_ = 0;
  boost::asio::steady_timer driverEnded_;
};

}  // namespace lintera
