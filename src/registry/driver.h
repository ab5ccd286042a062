#pragma once
// What the registry and the API ask of a receiver's driver.

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/error.h"

namespace lintera {

struct Device;
struct HandedConnection;

class Driver {
 public:
  virtual ~Driver() = default;
  // The receiver's connection for as long as it stays registered; ends when its stop signal closes.
  virtual boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) = 0;
  // Each returns once the receiver confirmed, refused or the driver gave up.
  virtual boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) = 0;
  virtual boost::asio::awaitable<Error> setName(std::shared_ptr<Device> dev, int ch, std::string name) = 0;
  // Why no change of this receiver is made at all (it can only be watched); none when changes are offered.
  virtual Error refusesChanges() const { return std::nullopt; }
  // The receiver was just heard of (a scan, an announcement): a driver waiting to try again tries at once.
  virtual void wake() {}
  // Before run: the connection a probe opened to the receiver, for run to go on with rather than
  // open another. A driver that cannot use it lets it close.
  virtual void takeOver(std::shared_ptr<HandedConnection>) {}
};

}  // namespace lintera
