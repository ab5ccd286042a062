/*
 * Watches the computer's networks from a thread that reads them and posts each reading to the
 * loop, where it is compared with the last one and a difference is reported. The thread and the
 * posted readings share one state, guarded by its mutex.
 */
#include "registry/network_changes.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <boost/asio/post.hpp>

#include "registry/driver.h"
#include "registry/registry.h"

namespace lintera {
namespace {

// Order counts: the same networks listed in another order are a change.
bool same(const std::vector<Ipv4Network>& a, const std::vector<Ipv4Network>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.address == y.address && x.prefix == y.prefix;
         });
}

}  // namespace

struct NetworkWatch::Shared {
  std::function<void()> changed;
  std::mutex mutex;
  std::condition_variable stop;
  bool stopping = false;
  std::vector<Ipv4Network> current;

  // On the loop.
  void take(std::vector<Ipv4Network> reading) {
    {
      std::lock_guard lock(mutex);
      if (stopping || same(current, reading)) return;
      current = std::move(reading);
    }
    // Called with the mutex released, so that it can ask for current() without a deadlock.
    changed();
  }
};

NetworkWatch::NetworkWatch(const boost::asio::any_io_executor& executor, Read read, Duration every,
                           std::function<void()> changed)
    : shared_(std::make_shared<Shared>()) {
  shared_->changed = std::move(changed);
  shared_->current = read();
  // Holds the shared state, not the watch: a reading still queued after the watch is gone finds
  // stopping set and does nothing.
  thread_ = std::thread([shared = shared_, executor, read = std::move(read), every] {
    for (;;) {
      {
        std::unique_lock lock(shared->mutex);
        if (shared->stop.wait_for(lock, every, [&] { return shared->stopping; })) return;
      }
      // read() runs here, on this thread and outside the lock; only its result travels to the
      // loop.
      boost::asio::post(executor, [shared, reading = read()]() mutable { shared->take(std::move(reading)); });
    }
  });
}

NetworkWatch::~NetworkWatch() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->stop.notify_all();
  thread_.join();
}

std::vector<Ipv4Network> NetworkWatch::current() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->current;
}

void wakeSilentReceivers(Registry& registry) {
  for (const auto& view : registry.listDevices()) {
    if (view.Online) continue;
    // The list holds views, so the record is looked up again and may be gone.
    auto device = registry.getDevice(view.ID);
    if (device && device->drv) device->drv->wake();
  }
}

}  // namespace lintera
