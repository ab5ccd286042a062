// How soon a Shure receiver that falls silent is shown offline, and what it says: the limit fits
// what it was asked for (meters, or polls alone), and a receiver heard in this run says since when
// it is silent rather than which setting may be off.

#include <string>

#include <gtest/gtest.h>

#include "protocol/probes.h"
#include "support/fake_shure.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Offline, with the time of its last word.
bool silentSinceItsLastWord(TestProgram& program, const std::string& id) {
  auto device = listedDevice(program, id);
  return !device.is_null() && device["online"] == false &&
         device["error"] == silentSince(device["lastSeen"].get<int64_t>());
}

TEST(ShureSilence, TheLimitFitsWhatTheReceiverWasAskedFor) {
  struct Case {
    const char* what;
    sim::ShureFamily family;
  };
  const Case cases[] = {
      // Its meter frames are due from the moment it takes its meter rate; none comes here.
      {"metered: from its meter rate taken", sim::ShureFamily::slxd},
      // Never metered: it answers every poll.
      {"never metered: two and a half polls", sim::ShureFamily::qlxd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ShureServerOptions noMeterFrames = scriptedDelivery;
    noMeterFrames.fixedMeterInterval = 1h;
    FakeShure receiver(sim::emulatedShure(c.family, 1, "Palco"), noMeterFrames);
    TemporaryFolder folder;
    DriverTimings timings = fastDriverTimings();
    timings.shure.frameDeadline = 1h;  // the limit of neither case
    timings.shure.meteredFrameDeadline = 2s;
    timings.shure.neverMeteredFrameDeadline = 2s;
    TestProgram program(folder.path(), timings);
    const std::string id = receiver.address();
    ASSERT_EQ(add(program, id).status, 200);
    ASSERT_TRUE(eventually([&] { return listedDevice(program, id)["channels"].size() == 1; }));
    if (c.family == sim::ShureFamily::slxd)
      ASSERT_TRUE(eventually([&] { return receiver.timesReceived("< SET 1 METER_RATE 01000 >") == 1; }));
    else
      ASSERT_TRUE(eventually([&] { return receiver.timesReceived("< GET 1 TX_TYPE >") >= 1; }));

    receiver.keepSilent(true);
    EXPECT_TRUE(eventually([&] { return silentSinceItsLastWord(program, id); }, 30s))
        << listedDevice(program, id).dump();
  }
}

TEST(ShureSilence, TheControllerAccessHintIsForAReceiverNotHeardYet) {
  FakeShure receiver(sim::emulatedShure(sim::ShureFamily::slxd, 1, "Palco"), scriptedDelivery);
  TemporaryFolder folder;
  DriverTimings timings = fastDriverTimings();
  timings.shure.firstFrameDeadline = 1s;
  TestProgram program(folder.path(), timings);
  const std::string id = receiver.address();

  // Silent from the start: the setting that may be off.
  receiver.keepSilent(true);
  ASSERT_EQ(add(program, id).status, 200);
  EXPECT_TRUE(eventually([&] { return listedDevice(program, id)["error"] == std::string(shure::silentHint); }))
      << listedDevice(program, id).dump();

  // Heard, then the port refused: since when it is silent.
  receiver.keepSilent(false);
  ASSERT_TRUE(eventually([&] { return listedDevice(program, id)["online"] == true; }, 10s));
  receiver.stopListening();
  receiver.dropConnections();
  EXPECT_TRUE(eventually([&] { return silentSinceItsLastWord(program, id); }, 10s)) << listedDevice(program, id).dump();

  // Back, then a connection taken and nothing said: since when, too.
  receiver.listenAgain();
  ASSERT_TRUE(eventually([&] { return listedDevice(program, id)["online"] == true; }, 10s));
  receiver.keepSilent(true);
  receiver.dropConnections();
  EXPECT_TRUE(eventually([&] { return silentSinceItsLastWord(program, id); }, 10s)) << listedDevice(program, id).dump();
}

}  // namespace
}  // namespace lintera::testing
