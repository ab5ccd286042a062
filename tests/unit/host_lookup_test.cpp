// Host names looked up off the event loop: a name that hangs holds up nothing else.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/host_lookup.h"
#include "core/spawn.h"
#include "support/stand_in_resolver.h"

namespace lintera {
namespace {
namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::StandInResolver;

class HostLookup : public ::testing::Test {
 protected:
  // Replaces the blocking lookup of this io_context before any task starts, so the tests never
  // depend on a real name service.
  HostLookup() { setBlockingLookup(io, StandInResolver::lookupOf(resolver)); }
  // A lookup may still be hanging when a test ends, as after a time-out; releasing the resolver
  // lets it finish.
  ~HostLookup() override { resolver->release(); }

  // Only queues the task; nothing happens until io.run(). Values go in as arguments and not as
  // captures, because the lambda is a temporary and its captures would be gone when the coroutine
  // resumes. events is held by reference and must outlive the run.
  void start(std::string host, Duration timeout, std::vector<std::string>& events) {
    spawnTask(io.get_executor(),
              [](std::string host, Duration timeout, std::vector<std::string>& events,
                 std::shared_ptr<StandInResolver> resolver) -> asio::awaitable<void> {
                auto found = co_await lookUpHost(host, timeout);
                std::string outcome = found.error ? found.error.message() : found.addresses.at(0).to_string();
                events.push_back(host + " " + outcome);
                // An answer to any other name frees the hanging one, which fixes the order of
                // events without timers.
                if (host != "hangs.invalid") resolver->release();
              }(std::move(host), timeout, events, resolver));
  }

  asio::io_context io;
  std::shared_ptr<StandInResolver> resolver = std::make_shared<StandInResolver>();
};

TEST_F(HostLookup, IpLiteralsNeverReachTheResolver) {
  struct Case {
    std::string host;
    std::string address;
  };
  const std::vector<Case> cases = {
      {"10.0.0.7", "10.0.0.7"},
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "::1"},
      {"fe80::1", "fe80::1"},
      {"::ffff:10.0.0.7", "::ffff:10.0.0.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_TRUE(ipLiteral(c.host).has_value());
    std::vector<std::string> events;
    // A time-out of zero: anything but an answer at once would be a time-out.
    start(c.host, 0s, events);
    io.run();
    // run() leaves the context stopped when its work is done; without restart() the next case
    // would return at once with no events.
    io.restart();
    EXPECT_EQ(events, std::vector<std::string>{c.host + " " + c.address});
    EXPECT_EQ(resolver->callsFor(c.host), 0);
  }
  // Three octets, brackets or an empty text do not make a literal.
  for (std::string name : {"receptor.local", "10.0.0", "[::1]", ""}) EXPECT_FALSE(ipLiteral(name)) << name;
}

// The hanging name starts first yet must finish second. Were it looked up on the loop itself, the
// quick name would never get its turn to release it. The 60-second limits are far too long to play
// a part.
TEST_F(HostLookup, HangingNameHoldsUpNoOtherName) {
  std::vector<std::string> events;
  start("hangs.invalid", 60s, events);
  start("quick.example", 60s, events);  // releases the hanging one once it is answered
  io.run();
  EXPECT_EQ(events, (std::vector<std::string>{"quick.example 127.0.0.5", "hangs.invalid 127.0.0.5"}));
}

// Nothing releases the name here, so both callers end by time-out, each at its own limit. The
// first giving up at 50 ms must neither end the shared call nor start another for the second.
TEST_F(HostLookup, CallerGivesUpAfterItsTimeOutAndOverlappingLookupsShareOneCall) {
  std::vector<std::string> events;
  start("hangs.invalid", 50ms, events);
  start("hangs.invalid", 100ms, events);
  io.run();
  // The text of the error differs between platforms, so it is taken from the error code and not
  // written out.
  std::string timedOut = "hangs.invalid " + boost::system::error_code(asio::error::timed_out).message();
  EXPECT_EQ(events, (std::vector<std::string>{timedOut, timedOut}));
  EXPECT_EQ(resolver->callsFor("hangs.invalid"), 1);
}

}  // namespace
}  // namespace lintera
