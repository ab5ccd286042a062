// Whether a Shure receiver is shown alive, and which command a late answer belongs to: a receiver
// on loopback that falls silent, never speaks, names channels it does not have or answers late.

#include <atomic>
#include <future>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "drivers/shure/in_flight.h"
#include "protocol/probes.h"
#include "support/fake_shure.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

sim::ShureReceiver dualReceiver() {
  sim::ShureReceiver receiver = scriptedShure("SLXD4D", "Palco A", "G58", "2.4.10.0");
  receiver.channels[1] = {"Vocal 1", 550000, "1,01", "SLXD2", 4, 325, 1, -37, -18};
  receiver.channels[2] = {"Baixo", 606125, "2,05", "SLXD2", 3, 200, 2, -50, -30};
  return receiver;
}

// The test's timings with the program's own silence limits, which these tests are about.
DriverTimings withRealSilenceLimits() {
  DriverTimings timings = fastDriverTimings();
  const ShureTiming real;
  timings.shure.frameDeadline = real.frameDeadline;
  timings.shure.meteredFrameDeadline = real.meteredFrameDeadline;
  timings.shure.firstFrameDeadline = real.firstFrameDeadline;
  timings.shure.channelSetupDelay = 600ms;
  return timings;
}

bool listedAs(TestProgram& program, const std::string& id, bool online, const std::string& error) {
  auto device = listedDevice(program, id);
  return !device.is_null() && device["online"] == online && device["error"] == error;
}

bool metered(const ordered_json& device) {
  if (device.is_null() || device["channels"].size() != 2) return false;
  for (const auto& channel : device["channels"])
    if (channel["audio"].is_null()) return false;
  return true;
}

struct Stage {
  explicit Stage(DriverTimings timings) : program(folder.path(), timings) {}
  TemporaryFolder folder;
  FakeShure receiver{dualReceiver()};
  TestProgram program;
  const std::string id = receiver.address();

  void addAndWaitForMeters() {
    ASSERT_EQ(add(program, id).status, 200);
    ASSERT_TRUE(eventually([&] { return metered(listedDevice(program, id)); }, 10s));
  }
};

TEST(ShureLiveness, MeteredReceiverThatFallsSilentIsOfflineAndBackWhenItTalks) {
  Stage stage(withRealSilenceLimits());
  ASSERT_NO_FATAL_FAILURE(stage.addAndWaitForMeters());

  // Its connection stays open; only the meter frames and answers stop. Heard before: it says
  // since when it is silent.
  stage.receiver.keepSilent(true);
  int accepted = stage.receiver.connectionsAccepted();
  EXPECT_TRUE(eventually(
      [&] {
        auto device = listedDevice(stage.program, stage.id);
        return listedAs(stage.program, stage.id, false, silentSince(device["lastSeen"].get<int64_t>()));
      },
      8s));
  EXPECT_TRUE(eventually([&] { return stage.receiver.connectionsAccepted() > accepted; }))
      << "the connection is made again";

  stage.receiver.keepSilent(false);
  EXPECT_TRUE(eventually([&] { return listedAs(stage.program, stage.id, true, ""); }, 10s));
}

TEST(ShureLiveness, HostThatAcceptsAndNeverAnswersIsNeverOnline) {
  Stage stage(withRealSilenceLimits());
  stage.receiver.keepSilent(true);
  ASSERT_EQ(add(stage.program, stage.id).status, 200);
  ASSERT_TRUE(eventually([&] { return stage.receiver.connectionsAccepted() > 0; }));

  bool everOnline = false;
  bool hinted = eventually(
      [&] {
        auto device = listedDevice(stage.program, stage.id);
        everOnline = everOnline || device["online"] == true;
        return device["error"] == std::string(shure::silentHint);
      },
      15s);
  EXPECT_TRUE(hinted);
  EXPECT_FALSE(everOnline);
  EXPECT_TRUE(stage.receiver.commands().size() > 0) << "it was asked";
  EXPECT_FALSE(listedDevice(stage.program, stage.id)["online"]);
}

TEST(ShureLiveness, WallClockMovedAnHourChangesNoReceiversState) {
  std::atomic<int64_t> offset = 0;
  DriverTimings timings = withRealSilenceLimits();
  timings.shure.wallClock = [&offset] { return nowMs() + offset.load(); };
  Stage stage(timings);
  ASSERT_NO_FATAL_FAILURE(stage.addAndWaitForMeters());

  const int64_t hour = 3'600'000;
  for (int64_t moved : {hour, -hour, int64_t{0}}) {
    SCOPED_TRACE("wall clock moved by " + std::to_string(moved) + " ms");
    offset = moved;
    // The time stamps follow the clock it was given...
    auto stamped = [&] {
      auto device = listedDevice(stage.program, stage.id);
      int64_t lastSeen = device["lastSeen"].get<int64_t>();
      return std::abs(lastSeen - (nowMs() + moved)) < hour / 2;
    };
    ASSERT_TRUE(eventually(stamped, 10s));
    // ... and nothing else: the receiver stays online through several meter frames and polls.
    auto polls = stage.receiver.timesReceived("< GET 2 TX_MODEL >");
    ASSERT_TRUE(eventually([&] { return stage.receiver.timesReceived("< GET 2 TX_MODEL >") > polls + 2; }));
    auto device = listedDevice(stage.program, stage.id);
    EXPECT_EQ(device["online"], true);
    EXPECT_EQ(device["error"], "");
    EXPECT_TRUE(metered(device));
  }
  // The driver asks DEVICE_ID once per connection; the add's identity question does not.
  EXPECT_EQ(stage.receiver.timesReceived("< GET DEVICE_ID >"), 1) << "one connection all along";
}

TEST(ShureLiveness, ChannelsBeyondTheModelAreNeitherListedNorAsked) {
  TemporaryFolder folder;
  sim::ShureReceiver receiver = dualReceiver();
  // A dual receiver that reports a thousand channels in its full report.
  for (int ch = 3; ch <= 1000; ++ch) receiver.channels[ch] = {"X", 550000, "1,01", "SLXD2", 4, 325, 1, -37, -18};
  FakeShure fake{receiver};
  fake.deliver(sim::Delivery::answerPerWrite);
  TestProgram program(folder.path(), withRealSilenceLimits());
  ASSERT_EQ(add(program, fake.address()).status, 200);
  ASSERT_TRUE(eventually([&] { return metered(listedDevice(program, fake.address())); }, 10s));
  // Two polls later every channel the program knows has been asked and metered.
  auto polls = fake.timesReceived("< GET 2 TX_MODEL >");
  ASSERT_TRUE(eventually([&] { return fake.timesReceived("< GET 2 TX_MODEL >") > polls + 1; }));

  EXPECT_EQ(listedChannelNumbers(listedDevice(program, fake.address())), (std::vector<int>{1, 2}));
  for (const auto& command : shure::commandsIn(fake.receivedBytes())) {
    SCOPED_TRACE(command.property);
    EXPECT_LE(command.ch, 2);
  }
}

// A refusal that comes after the program stopped waiting belongs to the command it answers:
// the change sent next, which the receiver applies, is confirmed.
TEST(ShureLiveness, LateRefusalSettlesItsOwnChangeNotTheNext) {
  DriverTimings timings = withRealSilenceLimits();
  timings.shure.batteryPoll = ShureTiming{}.batteryPoll;  // no poll between the two changes
  timings.shure.frequencyConfirmation = 3s;
  Stage stage(timings);
  stage.receiver.onServer([](sim::ShureServer& server) {
    server.receiver().lowKHz = 470000;
    server.receiver().highKHz = 610000;
  });
  ASSERT_NO_FATAL_FAILURE(stage.addAndWaitForMeters());
  // Right after a poll round has been taken in, the next is a whole poll away.
  auto polls = stage.receiver.timesReceived("< GET 2 TX_MODEL >");
  ASSERT_TRUE(eventually([&] { return stage.receiver.timesReceived("< GET 2 TX_MODEL >") > polls; }, 15s));

  stage.receiver.processEachCommandIn(4s);
  auto outOfBand = changeOf(stage.id, 1, 999000, "");
  auto first = stage.program.api("/api/apply", ordered_json{{"changes", {outOfBand}}}.dump()).json();
  EXPECT_EQ(first["results"][0]["error"], "o receptor não confirmou a mudança");
  stage.receiver.processEachCommandIn(0ms);

  auto inBand = changeOf(stage.id, 1, 524125, "");
  auto second = stage.program.api("/api/apply", ordered_json{{"changes", {inBand}}}.dump()).json();
  EXPECT_EQ(stage.receiver.refusals(), 1) << "the first change was refused, late";
  EXPECT_EQ(second["results"][0]["ok"], true) << second.dump();
  EXPECT_FALSE(second["results"][0].contains("error")) << second.dump();
  EXPECT_EQ(listedDevice(stage.program, stage.id)["channels"][0]["freqKHz"], 524125);
}

// The test's own controller on the receiver: what it sets is reported to every connection.
void setFromAnotherController(int port, const std::string& command) {
  boost::asio::io_context context;
  boost::asio::ip::tcp::socket socket(context);
  socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
  boost::asio::write(socket, boost::asio::buffer(command));
}

TEST(ShureLiveness, NameIsConfirmedOnlyByANameOtherThanTheOldOne) {
  const std::string unconfirmed = "frequência OK, mas o nome não foi aceito: sem confirmação";
  struct Case {
    std::string description;
    std::string reported;  // the name another controller sets while the change waits
    std::string warning;   // empty: confirmed
  };
  const std::vector<Case> cases = {
      {"the old name reported again", "Vocal 1", unconfirmed},
      {"an empty name reported", "", unconfirmed},
      {"a name of the receiver's own making", "Voz*", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    DriverTimings timings = withRealSilenceLimits();
    timings.shure.nameConfirmation = 3s;
    Stage stage(timings);
    ASSERT_NO_FATAL_FAILURE(stage.addAndWaitForMeters());
    stage.receiver.answerNamesWith(sim::NameAnswer::ignore);

    auto requested = changeOf(stage.id, 1, 0, "Voz");
    auto results = std::async(std::launch::async, [&] {
      return stage.program.api("/api/apply", ordered_json{{"changes", {requested}}}.dump()).json();
    });
    ASSERT_TRUE(eventually([&] { return stage.receiver.timesReceived("< SET 1 CHAN_NAME {Voz} >") == 1; }));
    stage.receiver.answerNamesWith(sim::NameAnswer::store);
    setFromAnotherController(stage.receiver.port(), "< SET 1 CHAN_NAME {" + c.reported + "} >");

    auto result = results.get()["results"][0];
    EXPECT_EQ(result["ok"], true);
    if (c.warning.empty())
      EXPECT_FALSE(result.contains("error")) << result.dump();
    else
      EXPECT_EQ(result["error"], c.warning);
  }
}

}  // namespace
}  // namespace lintera::testing
