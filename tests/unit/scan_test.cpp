/*
 * Exercises the steps of a network scan: which hosts a network yields, how a typed range becomes
 * networks, how overlapping networks are merged, and how receivers are then added or woken.
 * Expected hosts are written as inclusive address runs and compared as dotted text, so a failure
 * shows readable addresses. The watch test sets a reader thread against a loop that the test
 * itself drives, with the queued readings shared under one mutex. The receiver test needs no
 * running loop, since it sets the online state by hand and counts wakes.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/log.h"
#include "core/stop_signal.h"
#include "registry/driver.h"
#include "registry/found_receiver.h"
#include "registry/network_changes.h"
#include "registry/registry.h"
#include "registry/scan.h"

namespace lintera {
namespace {

uint32_t address(const std::string& dotted) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4) << dotted;
  return a << 24 | b << 16 | c << 8 | d;
}

// Inclusive runs of addresses, one after the other; a run whose first is past its last is empty.
struct AddressRun {
  std::string first;
  std::string last;
};

std::vector<std::string> addressesOf(const std::vector<AddressRun>& runs) {
  std::vector<std::string> texts;
  for (const auto& run : runs)
    for (uint64_t a = address(run.first); a <= address(run.last); ++a) texts.push_back(ipv4Text(uint32_t(a)));
  return texts;
}

std::vector<std::string> textsOf(const std::vector<uint32_t>& addresses) {
  std::vector<std::string> texts;
  for (uint32_t a : addresses) texts.push_back(ipv4Text(a));
  return texts;
}

TEST(HostsOf, AddressesProbedInOneNetwork) {
  struct Case {
    std::string name;
    Ipv4Network network;
    size_t count;
    std::vector<AddressRun> hosts;
  };
  const std::vector<Case> cases = {
      {"own address left out",
       {address("192.168.5.7"), 24},
       253,
       {{"192.168.5.1", "192.168.5.6"}, {"192.168.5.8", "192.168.5.254"}}},
      {"/8 cut to the /24 of the address", {address("10.0.0.0"), 8}, 254, {{"10.0.0.1", "10.0.0.254"}}},
      {"/21 cut to the /24 of the address",
       {address("10.2.3.4"), 21},
       253,
       {{"10.2.3.1", "10.2.3.3"}, {"10.2.3.5", "10.2.3.254"}}},
      {"/0 cut to the /24 of the address", {address("0.0.0.0"), 0}, 254, {{"0.0.0.1", "0.0.0.254"}}},
      {"non-contiguous mask counts as /24",
       {address("172.16.9.9"), prefixOfMask(0xFFFF00FF)},
       253,
       {{"172.16.9.1", "172.16.9.8"}, {"172.16.9.10", "172.16.9.254"}}},
      {"/23 kept", {address("10.0.0.0"), 23}, 510, {{"10.0.0.1", "10.0.1.254"}}},
      {"/22 kept, own address left out",
       {address("10.1.2.3"), 22},
       1021,
       {{"10.1.0.1", "10.1.2.2"}, {"10.1.2.4", "10.1.3.254"}}},
      {"/22 at its network number", {address("10.1.4.0"), 22}, 1022, {{"10.1.4.1", "10.1.7.254"}}},
      {"own address is the broadcast", {address("10.0.0.255"), 24}, 254, {{"10.0.0.1", "10.0.0.254"}}},
      {"/30 less its own address", {address("10.0.0.1"), 30}, 1, {{"10.0.0.2", "10.0.0.2"}}},
      {"/31 has no hosts", {address("10.0.0.4"), 31}, 0, {}},
      {"/32 has no hosts", {address("10.0.0.5"), 32}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hosts = hostsOf(c.network);
    EXPECT_EQ(hosts.size(), c.count);
    EXPECT_EQ(textsOf(hosts), addressesOf(c.hosts));
  }
}

TEST(ParseRange, PiecesAndTheNetworksTheyGive) {
  struct Expected {
    std::string label;
    bool ipv4;
  };
  struct Case {
    std::string range;
    std::vector<Expected> networks;
  };
  const std::vector<Case> cases = {
      {"192.168.5.7", {{"192.168.5.7/24", true}}},
      {" 10.0.0.0/8 ,\t10.0.0.0/23\n", {{"10.0.0.0/8", true}, {"10.0.0.0/23", true}}},
      {"\u00a010.0.0.7\u3000", {{"10.0.0.7/24", true}}},
      {"10.0.0.5/32,", {{"10.0.0.5/32", true}}},
      {"10.0.0.4/31,,nonsense, 10.1.1.1/33,10.1.1.1/x,10.1.1.1/", {{"10.0.0.4/31", true}}},
      {"10.1.1.1/024, 10.1.1.2/0", {{"10.1.1.1/24", true}, {"10.1.1.2/0", true}}},
      {"010.1.1.1, 256.1.1.1, 1.2.3, 1.2.3.4.5, 1.2.3.4/2/4, 1.2 .3.4", {}},
      {"", {}},
      {",", {}},
      {"fe80::1/64, 10.0.0.9", {{"fe80::1/64", false}, {"10.0.0.9/24", true}}},
      {"2001:db8::1", {{"2001:db8::1/24", false}}},
      {"fe80::1%eth0/64, ::/129", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto networks = parseRange(c.range);
    // Must hold before the loop, which indexes both lists by the same i. A mismatch ends the whole
    // test, not just this case.
    ASSERT_EQ(networks.size(), c.networks.size());
    for (size_t i = 0; i < networks.size(); ++i) {
      EXPECT_EQ(networks[i].label, c.networks[i].label);
      ASSERT_EQ(networks[i].ipv4.has_value(), c.networks[i].ipv4);
      if (networks[i].ipv4) {
        EXPECT_EQ(networks[i].ipv4->label(), c.networks[i].label);
      }
    }
  }
}

TEST(ParseRange, KeepsTheAddressAsTyped) {
  auto networks = parseRange("10.0.0.9/23");
  ASSERT_EQ(networks.size(), 1u);
  ASSERT_TRUE(networks[0].ipv4);
  EXPECT_EQ(networks[0].ipv4->address, address("10.0.0.9"));
  EXPECT_EQ(networks[0].ipv4->prefix, 23);
}

TEST(DistinctHosts, EachAddressOnceInOrderOfFirstAppearance) {
  struct Case {
    std::string range;
    std::vector<AddressRun> hosts;
  };
  const std::vector<Case> cases = {
      {"10.0.0.1/24, 10.0.0.1/24", {{"10.0.0.2", "10.0.0.254"}}},
      {"10.0.0.1/24, 10.0.0.2/24", {{"10.0.0.2", "10.0.0.254"}, {"10.0.0.1", "10.0.0.1"}}},
      {"10.0.0.9/24, 10.0.1.9/23",
       {{"10.0.0.1", "10.0.0.8"},
        {"10.0.0.10", "10.0.0.254"},
        {"10.0.0.9", "10.0.0.9"},
        {"10.0.0.255", "10.0.1.8"},
        {"10.0.1.10", "10.0.1.254"}}},
      {"10.0.0.1/30, fe80::1/64, 10.0.0.5/32, 10.0.0.1/31", {{"10.0.0.2", "10.0.0.2"}}},
      {"nonsense", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    EXPECT_EQ(textsOf(distinctHosts(parseRange(c.range))), addressesOf(c.hosts));
  }
}

// The networks are read on a thread of their own: while a reading hangs (Windows with VPN or
// virtual adapters), the loop goes on; each change is told on the loop, once.
TEST(NetworkWatch, ReadsOffTheLoopAndTellsEachChangeOnIt) {
  using namespace std::chrono_literals;
  boost::asio::io_context io;
  // Without this the io_context would stop as soon as it had nothing to do, and run_one_for would
  // return 0 before the reader had posted a change.
  auto work = boost::asio::make_work_guard(io);
  // Guards readings, reads and ending, which the reader thread and the test share. The list of
  // changes needs no lock, because the test thread is the one that runs the loop.
  std::mutex mutex;
  std::condition_variable handed;
  // One reading is queued before the watch exists, as its networks are expected to be current
  // right after construction.
  std::deque<std::vector<Ipv4Network>> readings = {{{address("192.168.1.10"), 24}}};
  int reads = 0;
  bool ending = false;
  // Plays a reading that hangs: it counts the call, then blocks until hand() gives it a list or
  // the test ends. The wait releases the mutex, so whoever sees the new count finds the reader
  // already waiting or served.
  auto read = [&] {
    std::unique_lock lock(mutex);
    ++reads;
    handed.notify_all();
    handed.wait(lock, [&] { return !readings.empty() || ending; });
    if (readings.empty()) return std::vector<Ipv4Network>{};
    auto reading = readings.front();
    readings.pop_front();
    return reading;
  };
  auto hand = [&](std::vector<Ipv4Network> reading) {
    std::lock_guard lock(mutex);
    readings.push_back(std::move(reading));
    handed.notify_all();
  };
  std::vector<std::vector<std::string>> changes;
  std::optional<NetworkWatch> watch;
  // The callback goes through the optional, so it must not run before emplace has returned;
  // telling changes on the loop ensures that, as the loop is first run further down.
  watch.emplace(io.get_executor(), read, 1ms, [&] { changes.push_back(labelsOf(watch->current())); });
  EXPECT_EQ(labelsOf(watch->current()), std::vector<std::string>{"192.168.1.10/24"});

  {
    // The first reading was used up by the constructor, so the second call finds an empty queue
    // and hangs, which is the state the next check needs. The block ends the lock before hand()
    // takes the same mutex.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(handed.wait_for(lock, 10s, [&] { return reads == 2; }));
  }
  bool loopRan = false;
  boost::asio::post(io, [&] { loopRan = true; });
  io.run_one_for(10s);
  EXPECT_TRUE(loopRan) << "the loop waited for a reading";

  // Runs one handler at a time until that many changes were told. It gives up after 10 seconds
  // without a handler, so a lost change shows up in the comparison below instead of hanging the
  // test.
  auto runUntil = [&](size_t count) {
    while (changes.size() < count && io.run_one_for(10s) > 0) {
    }
  };
  // Five readings make three changes. This one equals the starting list and must stay silent, as
  // must the repeated pair below; a new network, a prefix going from 16 to 15, and an empty list
  // each count as a change.
  hand({{address("192.168.1.10"), 24}});
  hand({{address("192.168.1.10"), 24}, {address("169.254.7.9"), 16}});
  runUntil(1);
  hand({{address("192.168.1.10"), 24}, {address("169.254.7.9"), 16}});
  hand({{address("192.168.1.10"), 24}, {address("169.254.7.9"), 15}});
  runUntil(2);
  hand({});
  runUntil(3);
  EXPECT_EQ(changes, (std::vector<std::vector<std::string>>{{"192.168.1.10/24", "169.254.7.9/16"},
                                                            {"192.168.1.10/24", "169.254.7.9/15"},
                                                            {}}));

  {
    // Frees the reader before the watch is destroyed, since a thread still blocked in read would
    // hold up anything that waits for it. From here on read returns at once, empty if nothing is
    // queued.
    std::lock_guard lock(mutex);
    ending = true;
    handed.notify_all();
  }
  watch.reset();
}

// Counts how often it was woken; its run waits for the receiver to be removed.
class WakeCounter : public Driver {
 public:
  explicit WakeCounter(int& wakes) : wakes_(wakes) {}
  boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) override { co_await dev->stop->wait(); }
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device>, int, int64_t) override { co_return Error{}; }
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device>, int, std::string) override { co_return Error{}; }
  void wake() override { ++wakes_; }

 private:
  // Refers into the test's map. std::map keeps references valid while other brands are inserted,
  // and the map is declared before the registry, so it is destroyed after it.
  int& wakes_;
};

TEST(FoundReceiver, NewOnesAddedSilentOnesWoken) {
  boost::asio::io_context io;
  Log log([](std::string_view) {});
  std::map<std::string, int> wakes;
  Registry registry(
      io.get_executor(), log,
      [&](const std::string& brand, const std::string&) { return std::make_shared<WakeCounter>(wakes[brand]); }, [] {});

  addOrWake(registry, "10.0.0.20", 2202, "Shure", Found::scan);
  addOrWake(registry, "10.0.0.30", 45, "Sennheiser", Found::scan);
  ASSERT_EQ(registry.listDevices().size(), 2u);
  // The zero entries come from wakes[brand] in the factory, so this also shows that adding a
  // receiver makes its driver without waking it.
  EXPECT_EQ(wakes, (std::map<std::string, int>{{"Sennheiser", 0}, {"Shure", 0}}));

  struct Step {
    std::string what;
    bool shureOnline;
    std::function<void()> found;
    // Running totals, as the counters are not reset between steps; the order of the steps
    // therefore matters.
    std::map<std::string, int> wakes;
  };
  const std::vector<Step> steps = {
      {"a silent receiver found again is woken",
       false,
       [&] { addOrWake(registry, "10.0.0.20", 2202, "Shure", Found::scan); },
       {{"Sennheiser", 0}, {"Shure", 1}}},
      {"an online one is left alone",
       true,
       [&] { addOrWake(registry, "10.0.0.20", 2202, "Shure", Found::scan); },
       {{"Sennheiser", 0}, {"Shure", 1}}},
      {"a network change wakes the silent ones only",
       true,
       [&] { wakeSilentReceivers(registry); },
       {{"Sennheiser", 1}, {"Shure", 1}}},
      {"and every silent one", false, [&] { wakeSilentReceivers(registry); }, {{"Sennheiser", 2}, {"Shure", 2}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Set by hand under the key address:port, because the io_context is not run here and no
    // connection would change it. The Sennheiser is left offline throughout, so both network
    // changes wake it.
    registry.getDevice("10.0.0.20:2202")->Online = step.shureOnline;
    step.found();
    EXPECT_EQ(wakes, step.wakes);
  }
  // Finding a known address and port again must not add a second device.
  EXPECT_EQ(registry.listDevices().size(), 2u);
}

}  // namespace
}  // namespace lintera
