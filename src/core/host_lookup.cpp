#include "core/host_lookup.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/execution/context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/nothrow.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

HostAddresses systemLookup(const std::string& host) {
  asio::io_context unused;  // the resolver's blocking call needs one, though nothing runs on it
  asio::ip::tcp::resolver resolver(unused);
  HostAddresses found;
  auto entries = resolver.resolve(host, "0", found.error);
  if (found.error) return found;
  for (const auto& entry : entries) {
    auto address = entry.endpoint().address();
    if (std::find(found.addresses.begin(), found.addresses.end(), address) == found.addresses.end())
      found.addresses.push_back(address);
  }
  if (found.addresses.empty()) found.error = asio::error::host_not_found;
  return found;
}

// One lookup under way. It holds no timer of the loop, so it may outlive the loop.
struct Pending {
  bool done = false;
  HostAddresses result;
  std::vector<asio::steady_timer*> waiting;  // the waiters' own timers, cancelled at the end
};

class LookupService : public asio::execution_context::service {
 public:
  using key_type = LookupService;
  static inline asio::execution_context::id id;

  explicit LookupService(asio::execution_context& context) : service(context) {}

  BlockingLookup blocking = systemLookup;

  // The lookup of that host: one already under way, or a new one on a thread of its own.
  std::shared_ptr<Pending> join(const std::string& host, const asio::any_io_executor& executor) {
    if (auto found = pending_.find(host); found != pending_.end()) return found->second;
    auto pending = std::make_shared<Pending>();
    pending_[host] = pending;
    try {
      std::thread([mailbox = mailbox_, lookup = blocking, host, executor, this] {
        HostAddresses result = lookup(host);
        // Once the loop is being shut down nothing may be posted to it any more.
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->open) return;
        asio::post(executor, [this, host, result = std::move(result)] { finish(host, result); });
      }).detach();
    } catch (const std::system_error&) {
      finish(host, {asio::error::no_memory, {}});  // no thread to be had: the lookup fails like one without memory
    }
    return pending;
  }

 private:
  struct Mailbox {
    std::mutex mutex;
    bool open = true;
  };

  void finish(const std::string& host, HostAddresses result) {
    auto found = pending_.find(host);
    if (found == pending_.end()) return;
    auto pending = found->second;
    pending_.erase(found);
    pending->done = true;
    pending->result = std::move(result);
    for (auto* timer : pending->waiting) timer->cancel();
  }

  void shutdown() override {
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->open = false;
  }

  std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
  std::map<std::string, std::shared_ptr<Pending>> pending_;
};

LookupService& serviceOf(const asio::any_io_executor& executor) {
  return asio::use_service<LookupService>(asio::query(executor, asio::execution::context));
}

}  // namespace

std::optional<asio::ip::address> ipLiteral(const std::string& host) {
  // Windows' parser also takes short and bracketed forms ("10.0.0", "[::1]"); those are
  // host names here on every platform, as on Linux.
  bool ipv6 = host.find(':') != std::string::npos;
  bool ipv4 = std::count(host.begin(), host.end(), '.') == 3 &&
              std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  if (host.find_first_of("[]") != std::string::npos || !(ipv6 || ipv4)) return std::nullopt;
  boost::system::error_code error;
  auto address = asio::ip::make_address(host, error);
  if (error) return std::nullopt;
  return address;
}

asio::awaitable<HostAddresses> lookUpHost(std::string host, Duration timeout) {
  if (auto literal = ipLiteral(host)) co_return HostAddresses{{}, {*literal}};
  auto executor = co_await asio::this_coro::executor;
  auto pending = serviceOf(executor).join(host, executor);
  if (!pending->done) {
    asio::steady_timer wake(executor, timeout);
    pending->waiting.push_back(&wake);
    co_await wake.async_wait(nothrow);
    std::erase(pending->waiting, &wake);
  }
  if (!pending->done) co_return HostAddresses{asio::error::timed_out, {}};
  co_return pending->result;
}

std::optional<asio::ip::address_v4> firstIpv4(const HostAddresses& found) {
  for (const auto& address : found.addresses)
    if (address.is_v4()) return address.to_v4();
  return std::nullopt;
}

void setBlockingLookup(asio::execution_context& context, BlockingLookup lookup) {
  asio::use_service<LookupService>(context).blocking = std::move(lookup);
}

}  // namespace lintera
