#pragma once
// A stand-in for the system's name lookup: one name hangs until released, every other
// name gives one address at once; the calls are counted per name. Shared with the lookup
// threads, which may outlive the test's loop: hold it by shared_ptr and release it at the end.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/host_lookup.h"

namespace lintera::testing {

struct StandInResolver {
  std::string hangingName = "hangs.invalid";
  std::string address = "127.0.0.5";
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::map<std::string, int> calls;

  static BlockingLookup lookupOf(const std::shared_ptr<StandInResolver>& self) {
    return [self](const std::string& host) {
      std::unique_lock lock(self->mutex);
      ++self->calls[host];
      if (host == self->hangingName) self->released.wait(lock, [&] { return self->open; });
      return HostAddresses{{}, {boost::asio::ip::make_address(self->address)}};
    };
  }

  void release() {
    std::lock_guard lock(mutex);
    open = true;
    released.notify_all();
  }

  int callsFor(const std::string& host) {
    std::lock_guard lock(mutex);
    return calls[host];
  }
};

}  // namespace lintera::testing
