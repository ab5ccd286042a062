// Every Shure family as it really speaks, added through the API: what the list shows,
// levels that follow the receiver's meters, nothing asked that the family refuses,
// changes confirmed or refused as the receiver answered them, metering switched off
// when the program ends, and the hint for a receiver that refuses the connection.

#include <cstdio>
#include <random>

#include <boost/asio/ip/address_v4.hpp>
#include <gtest/gtest.h>

#include "protocol/probes.h"
#include "protocol/shure/family.h"
#include "support/child_process.h"
#include "support/fake_shure.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

namespace asio = boost::asio;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// A receiver of the family as the emulator starts it, named "Palco".
sim::ShureReceiver palco(sim::ShureFamily family, int channels) {
  // The name given here is what the list test later expects as the device's name.
  return sim::emulatedShure(family, channels, "Palco");
}

// Shared by most tests below: with 50 ms between meter frames, a level set on the emulator can
// reach the list well before a wait runs out.
const sim::ShureServerOptions meteredSoon{.fixedMeterInterval = 50ms};

// One row of the table that the tests loop over: what to emulate, and what the program's list must
// then say about it. The description only labels failures, while the model also picks the driver's
// poll in the test that counts polls.
struct Family {
  std::string description;
  sim::ShureFamily family;
  int channels;
  std::string model, band, transmitter;
  // Decides the expected number of METER_RATE commands per channel: one where true, none where
  // false, when the levels have to come from the poll.
  bool metered;
};

// An empty band is itself an expectation: the list must show "" for the ULX-D and QLX-D rows.
// MeteringIsSwitchedOffWhenTheProgramEnds pairs its receivers with these rows by index, so both
// must keep the same order.
const Family families[] = {
    {"SLX-D", sim::ShureFamily::slxd, 2, "SLXD4D", "G58", "SLXD2", true},
    {"SLX-D+", sim::ShureFamily::slxdPlus, 2, "SLXD4D+", "G58", "SLXD1+", true},
    {"ULX-D quad", sim::ShureFamily::ulxd, 4, "ULXD4Q", "", "ULXD2", true},
    {"QLX-D", sim::ShureFamily::qlxd, 1, "QLXD4", "", "QLXD2", false},
    {"Axient Digital dual", sim::ShureFamily::axient, 2, "AD4D", "G57", "AD2", true},
};

// Channel n as the emulator starts it, as the list shows it (without its time stamp).
ordered_json startingChannel(const Family& family, int n) {
  // Channel 4 gives "1,04", four characters and the terminator, which fits the eight bytes;
  // snprintf would cut a longer text rather than overrun the buffer.
  char groupChan[8];
  std::snprintf(groupChan, sizeof groupChan, "1,%02d", n);
  // An ordered_json object compares its keys in order, so these must stand in the same order as in
  // the program's list, not just hold equal values. Channel 2, for example, starts at rssi -51,
  // audio -22, 4 bars and 270 minutes. Other tests repeat some of these numbers literally, so a
  // change here has to be carried to them.
  return {{"ch", n},
          {"name", "Mic " + std::to_string(n)},
          {"freqKHz", sim::dialectOf(family.family).lowKHz + 2000 * n},
          {"groupChan", groupChan},
          {"rssi", -45 - 3 * n},
          {"audio", -20 - n},
          {"batt", 5 - (n - 1) % 5},
          {"battUnit", "bars"},
          {"battMin", 300 - 15 * n},
          {"txModel", family.transmitter},
          {"txOn", true}};
}

// Takes the channels by value, so the caller's copy keeps its stamps. The stamp is the one field
// startingChannel cannot predict, and the comparison is of whole objects.
ordered_json withoutStamps(ordered_json channels) {
  for (auto& channel : channels) channel.erase("updated");
  return channels;
}

// Both levels must match in one reading of the list, so a new rssi beside an old audio level does
// not count. A channel that is not listed yet gives false, which lets the callers simply wait.
bool levelsAre(TestProgram& program, const std::string& id, int ch, int rssi, int audio) {
  auto channel = listedChannel(listedDevice(program, id), ch);
  return !channel.is_null() && channel["rssi"] == rssi && channel["audio"] == audio;
}

// Each family gets a fresh receiver, folder and program, so the command counts at the end belong
// to that family alone.
TEST(ShureFamilies, EachIsListedWithItsChannelsAndLevelsThatFollowItsMeters) {
  for (const auto& family : families) {
    SCOPED_TRACE(family.description);
    FakeShure receiver(palco(family.family, family.channels), meteredSoon);
    TemporaryFolder folder;
    TestProgram program(folder.path());
    ASSERT_EQ(add(program, receiver.address()).status, 200);

    ordered_json expected = ordered_json::array();
    for (int n = 1; n <= family.channels; ++n) expected.push_back(startingChannel(family, n));
    // Channels may fill in answer by answer, so the wait is for the complete list to match; the
    // device's own fields are then read once, without a further wait.
    EXPECT_TRUE(eventually([&] {
      auto device = listedDevice(program, receiver.address());
      return !device.is_null() && withoutStamps(device["channels"]) == expected;
    })) << listedDevice(program, receiver.address()).dump();
    auto device = listedDevice(program, receiver.address());
    EXPECT_EQ(device["model"], family.model);
    EXPECT_EQ(device["name"], "Palco");
    EXPECT_EQ(device["band"], family.band);
    EXPECT_EQ(device["fw"], sim::dialectOf(family.family).firmware);

    // Levels follow the receiver: by its meter frames, or by the poll where it is not metered.
    for (int step = 1; step <= 2; ++step) {
      // Channels are all set before the first one is awaited, so levels credited to the wrong
      // channel show up. Step 1 gives channel 2 rssi -78 and audio -39, step 2 gives -68 and -38;
      // the starting audio levels lie between -21 and -24, so stale values cannot pass.
      for (int n = 1; n <= family.channels; ++n)
        receiver.onServer([&](sim::ShureServer& server) { server.setLevels(n, -90 + 10 * step + n, -40 + step); });
      for (int n = 1; n <= family.channels; ++n)
        EXPECT_TRUE(eventually([&] {
          return levelsAre(program, receiver.address(), n, -90 + 10 * step + n, -40 + step);
        })) << "step "
            << step << ", channel " << n << ": " << listedDevice(program, receiver.address()).dump();
    }
    // The count is exact and taken after both steps: metering asked for a second time on a channel
    // fails here just as metering a QLX-D does.
    for (int n = 1; n <= family.channels; ++n)
      EXPECT_EQ(receiver.timesReceived("< SET " + std::to_string(n) + " METER_RATE 01000 >"), family.metered ? 1 : 0)
          << n;
    EXPECT_EQ(receiver.refusals(), 0) << "asked for something the family does not have";
  }
}

// Zero refusals says little after a single poll, so the test first waits for ten of them and only
// then looks at the count.
TEST(ShureFamilies, NoCommandIsRefusedWhileTheReceiverIsWatched) {
  // The polls many times over, with the receiver's own changes coming in meanwhile.
  const sim::ShureServerOptions lively{.fixedMeterInterval = 50ms, .pushEvery = 40ms};
  for (const auto& family : families) {
    SCOPED_TRACE(family.description);
    FakeShure receiver(palco(family.family, family.channels), lively);
    TemporaryFolder folder;
    TestProgram program(folder.path());
    ASSERT_EQ(add(program, receiver.address()).status, 200);
    // The text comes from the driver's own poll for channel 1 of this model, so the test follows
    // along when that poll changes.
    std::string poll = shure::pollQuery(shure::familyOf(family.model), 1);
    // A poll can hold several commands; only the first, up to and including its '>', is counted,
    // so each time it is received marks one more poll.
    std::string firstOfPoll = poll.substr(0, poll.find('>') + 1);
    EXPECT_TRUE(eventually([&] { return receiver.timesReceived(firstOfPoll) >= 10; }, 15s));
    EXPECT_EQ(receiver.refusals(), 0);
    EXPECT_EQ(listedDevice(program, receiver.address())["online"], true);
  }
}

TEST(ShureFamilies, AReceiverThatDoesNotSayItsModelIsKnownByItsWords) {
  FakeShure receiver(palco(sim::ShureFamily::qlxd, 1), meteredSoon);
  // Set before the program exists, so that the very first question about the model is already
  // refused.
  receiver.onServer([](sim::ShureServer& server) { server.receiver().refuseModel = true; });
  TemporaryFolder folder;
  TestProgram program(folder.path());
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  // These are channel 1's starting levels from startingChannel: -45 - 3 and -20 - 1.
  EXPECT_TRUE(eventually([&] { return levelsAre(program, receiver.address(), 1, -48, -21); }))
      << listedDevice(program, receiver.address()).dump();
  // Its full report names one channel: nothing else is asked for, and MODEL is the one refusal
  // (of the add's question, and of the driver's).
  auto polls = receiver.timesReceived("< GET 1 BATT_BARS >");
  // Five more polls leave time for a stray query or a repeated MODEL question to arrive before the
  // exact counts below are taken.
  EXPECT_TRUE(eventually([&] { return receiver.timesReceived("< GET 1 BATT_BARS >") >= polls + 5; }));
  EXPECT_EQ(receiver.refusals(), 2);
  EXPECT_EQ(receiver.timesReceived("< GET 2 ALL >"), 0);
  // A single channel may be a QLX-D, which metering can lock up.
  EXPECT_EQ(receiver.timesReceived("< SET 1 METER_RATE 01000 >"), 0);
}

// This receiver's model stays unknown, so the four channels have to be found from its answers. The
// two cases cover the two ways of counting them, and from there on expect the same result.
TEST(ShureFamilies, AUlxdQuadOnOlderFirmwareIsReadAndMeteredOnEveryChannel) {
  struct Case {
    std::string description;
    bool fullQueryRefused;  // then each channel answers its own query
  };
  const Case cases[] = {{"counted by its full report", false}, {"counted by the channels that answer", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    FakeShure receiver(palco(sim::ShureFamily::ulxdOld, 4), meteredSoon);
    // Has to come before the receiver is added, since the channels are counted from the first
    // answers.
    receiver.refuseFullQuery(c.fullQueryRefused);
    TemporaryFolder folder;
    TestProgram program(folder.path());
    ASSERT_EQ(add(program, receiver.address()).status, 200);
    ASSERT_TRUE(eventually([&] {
      return listedChannelNumbers(listedDevice(program, receiver.address())) == std::vector<int>{1, 2, 3, 4};
    })) << listedDevice(program, receiver.address()).dump();
    // Still empty once the four channels are listed, which shows that their number was not derived
    // from a model name.
    EXPECT_EQ(listedDevice(program, receiver.address())["model"], "");
    // The levels of every channel follow the receiver's meters, step after step.
    for (int step = 1; step <= 3; ++step) {
      // The factor 7 is larger than the number of channels, so no two pairs of step and channel
      // share an rssi: step 1 gives channel 3 -80 and audio -36, while step 2 gives channel 2 the
      // same audio but rssi -74.
      for (int n = 1; n <= 4; ++n)
        receiver.onServer([&](sim::ShureServer& server) { server.setLevels(n, -90 + 7 * step + n, -40 + step + n); });
      for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(eventually([&] {
          return levelsAre(program, receiver.address(), n, -90 + 7 * step + n, -40 + step + n);
        })) << "step "
            << step << ", channel " << n << ": " << listedDevice(program, receiver.address()).dump();
    }
    for (int n = 1; n <= 4; ++n) {
      std::string ch = std::to_string(n);
      EXPECT_EQ(receiver.timesReceived("< SET " + ch + " METER_RATE 01000 >"), 1) << n;
      EXPECT_TRUE(eventually([&] { return receiver.timesReceived("< GET " + ch + " BATT_BARS >") >= 2; })) << n;
    }
    // The count is exact: two refusals of MODEL, plus one of the full query in the second case. A
    // full query sent again after its refusal would make it four.
    EXPECT_EQ(receiver.refusals(), c.fullQueryRefused ? 3 : 2)
        << "MODEL (to the add's question and to the driver's), and the full query where it is refused";
  }
}

TEST(ShureFamilies, AnEmptySlxdPlusChannelIsListedAndGainsItsNameAndFrequencyOncePaired) {
  FakeShure receiver(palco(sim::ShureFamily::slxdPlus, 4), meteredSoon);
  // The empty model leaves slot 3 without a transmitter; done before the program connects, so the
  // channel is seen empty from the start.
  receiver.onServer([](sim::ShureServer& server) { server.pairTransmitter(3, ""); });
  TemporaryFolder folder;
  TestProgram program(folder.path());
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  // Reads the list anew at each call, so it can be used inside the waits as well as in their
  // failure messages.
  auto channelThree = [&] { return listedChannel(listedDevice(program, receiver.address()), 3); };
  // Channel 4's name is awaited too, because the blanks checked on channel 3 would look the same
  // if its answers had simply not arrived yet.
  ASSERT_TRUE(eventually([&] {
    return listedChannelNumbers(listedDevice(program, receiver.address())) == std::vector<int>{1, 2, 3, 4} &&
           listedChannel(listedDevice(program, receiver.address()), 4)["name"] == "Mic 4";
  })) << listedDevice(program, receiver.address()).dump();
  // What it has: no transmitter, no battery reading, no name and no frequency yet.
  auto empty = channelThree();
  // Missing values take two forms in the list: name and transmitter model are empty strings and
  // the frequency is 0, but the battery fields are null, so that no reading is not mistaken for an
  // empty battery.
  EXPECT_EQ(empty["name"], "");
  EXPECT_EQ(empty["freqKHz"], 0);
  EXPECT_TRUE(empty["batt"].is_null()) << empty.dump();
  EXPECT_TRUE(empty["battMin"].is_null()) << empty.dump();
  EXPECT_EQ(empty["txModel"], "");
  EXPECT_EQ(empty["txOn"], false);
  // It is asked again at every poll while its name and frequency are missing.
  EXPECT_TRUE(eventually([&] { return receiver.timesReceived("< GET 3 ALL >") >= 3; }));

  receiver.onServer([](sim::ShureServer& server) { server.pairTransmitter(3, "SLXD2+"); });
  EXPECT_TRUE(eventually([&] {
    auto paired = channelThree();
    // Battery and minutes follow startingChannel for channel 3: 5 - 2 = 3 bars and 300 - 45 = 255
    // minutes. That 255 is a real reading here.
    return paired["name"] == "Mic 3" && paired["freqKHz"] == 476125 && paired["txModel"] == "SLXD2+" &&
           paired["txOn"] == true && paired["batt"] == 3 && paired["battMin"] == 255;
  })) << channelThree().dump();
  // Then polled like the others (one more full query may have left before the answer came).
  auto asked = receiver.timesReceived("< GET 3 ALL >");
  // Two link queries show that the ordinary poll has taken over, and give any further full queries
  // time to show up in the count that follows.
  EXPECT_TRUE(eventually([&] { return receiver.timesReceived("< GET 3 LINK_STATUS 1 >") >= 2; }));
  EXPECT_LE(receiver.timesReceived("< GET 3 ALL >"), asked + 1);
  EXPECT_EQ(receiver.refusals(), 0) << "asked for something an empty channel does not have";

  // Switched off and on again: the link of its slot says so.
  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(3, false); });
  EXPECT_TRUE(eventually([&] {
    auto off = channelThree();
    // Unlike the empty slot earlier, a paired transmitter that is off keeps its model in the list;
    // only its battery values go back to null.
    return off["txOn"] == false && off["txModel"] == "SLXD2+" && off["batt"].is_null() && off["battMin"].is_null();
  })) << channelThree().dump();
  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(3, true); });
  EXPECT_TRUE(eventually([&] { return channelThree()["txOn"] == true && channelThree()["batt"] == 3; }))
      << channelThree().dump();
}

// A receiver answers with reserved numbers where it has no battery reading; they must become null
// in the list and not appear as bars or minutes.
TEST(ShureFamilies, NoSentinelReachesTheListWhileATransmitterIsOff) {
  for (const auto& family : families) {
    SCOPED_TRACE(family.description);
    FakeShure receiver(palco(family.family, family.channels), meteredSoon);
    TemporaryFolder folder;
    TestProgram program(folder.path());
    ASSERT_EQ(add(program, receiver.address()).status, 200);
    // Channel 1 starts with 5 bars. Waiting for that reading first means a later null is a value
    // withdrawn, not one that never came.
    ASSERT_TRUE(eventually([&] { return listedChannel(listedDevice(program, receiver.address()), 1)["batt"] == 5; }))
        << listedDevice(program, receiver.address()).dump();
    receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(1, false); });
    // Used twice: first waited for, then checked once without waiting after ten more commands, so
    // a number that came back with a later poll would be caught.
    auto offAndUnknown = [&] {
      auto channel = listedChannel(listedDevice(program, receiver.address()), 1);
      return channel["txOn"] == false && channel["batt"].is_null() && channel["battMin"].is_null();
    };
    EXPECT_TRUE(eventually(offAndUnknown)) << listedDevice(program, receiver.address()).dump();
    // Polled again and again, the receiver keeps saying it does not know: still no number.
    auto polls = receiver.commands().size();
    EXPECT_TRUE(eventually([&] { return receiver.commands().size() >= polls + 10; }));
    EXPECT_TRUE(offAndUnknown()) << listedDevice(program, receiver.address()).dump();
    std::string listed = program.api("/api/devices").body;
    // The search is in the raw reply text. "battMin":6553 is a prefix that matches any value from
    // 65530 to 65539, and the key in "batt":255 matters because channel 3 of the quad truly has
    // 255 minutes.
    for (const std::string sentinel : {"\"batt\":255", "\"battMin\":6553"})
      EXPECT_EQ(listed.find(sentinel), std::string::npos) << sentinel << " in " << listed;
  }
}

TEST(ShureFamilies, ChangesAreConfirmedOrRefusedAsTheReceiverAnsweredThem) {
  // Slow answers, the receiver's own reports meanwhile, and the polls at their test rate.
  const sim::ShureServerOptions lively{.fixedMeterInterval = 50ms, .pushEvery = 30ms};
  DriverTimings timings = fastDriverTimings();
  timings.shure.frequencyConfirmation = 4s;
  timings.shure.nameConfirmation = 3s;
  for (const auto& family : families) {
    SCOPED_TRACE(family.description);
    // Port 0 lets the system choose a free port. The 3 ms of processing and the reports pushed
    // every 30 ms mean that answers to a change arrive mixed with other traffic.
    FakeShure receiver(palco(family.family, family.channels), lively, {asio::ip::address_v4::loopback(), 0},
                       {.processing = 3ms});
    TemporaryFolder folder;
    TestProgram program(folder.path(), timings);
    ASSERT_EQ(add(program, receiver.address()).status, 200);
    // The changes name channels 1 up to the family's count, so the list must hold that many before
    // the first request goes out.
    ASSERT_TRUE(eventually([&] {
      auto device = listedDevice(program, receiver.address());
      return !device.is_null() && device["channels"].size() == static_cast<size_t>(family.channels);
    }));
    const auto& dialect = sim::dialectOf(family.family);
    const std::string outOfBand = "o receptor recusou 999.000 MHz (fora da faixa dele ou fora do passo)";
    // Totals over the rounds. The check that this one is above zero at the end proves that the
    // refusal branch really ran, even for the single-channel QLX-D.
    int refusedAsExpected = 0;
    int wronglyFailed = 0;
    for (int round = 0; round < 6; ++round) {
      // One batch over every channel, then the same one by one.
      ordered_json batch = ordered_json::array();
      for (int n = 1; n <= family.channels; ++n) {
        // Spreads the refusals over the batch: on a quad exactly one channel is refused in each
        // round, such as channel 4 in round 0 and channel 3 in round 1. A single channel is
        // refused only in round 3.
        bool refused = (round + n) % 4 == 0;
        // Eight steps of 25 kHz per round exceed the four channels, so each accepted pair of round
        // and channel has its own frequency: round 2, channel 3 is 25 * 19 = 475 kHz above the low
        // end.
        int64_t kHz = refused ? 999000 : dialect.lowKHz + 25 * (round * 8 + n);
        batch.push_back(changeOf(receiver.address(), n, kHz, "R" + std::to_string(round) + "C" + std::to_string(n)));
      }
      std::vector<ordered_json> requests = {batch};
      // The single requests repeat values that the batch has just sent, so a change that alters
      // nothing must be confirmed too, and a refused one refused again.
      for (const auto& each : batch) requests.push_back(ordered_json::array({each}));
      for (const auto& request : requests) {
        auto results = program.api("/api/apply", ordered_json{{"changes", request}}.dump()).json()["results"];
        // Results are matched to changes by position, so the sizes must agree before either is
        // indexed.
        ASSERT_EQ(results.size(), request.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
          if (request[i]["freqKHz"] == 999000) {
            EXPECT_EQ(results[i]["error"], outOfBand);
            refusedAsExpected += results[i]["error"] == outOfBand;
          } else {
            EXPECT_EQ(results[i]["ok"], true) << results[i].dump();
            EXPECT_FALSE(results[i].contains("error")) << results[i].dump();
            wronglyFailed += results[i]["ok"] != true || results[i].contains("error");
          }
        }
      }
    }
    EXPECT_EQ(wronglyFailed, 0);
    EXPECT_GT(refusedAsExpected, 0);
  }
}

TEST(ShureFamilies, MeteringIsSwitchedOffWhenTheProgramEnds) {
  // Held by pointer, so that growing the vector does not move a fake that is already running.
  // Declared before the program, they also outlive it and can still take its last commands.
  std::vector<std::unique_ptr<FakeShure>> receivers;
  for (const auto& family : families)
    receivers.push_back(std::make_unique<FakeShure>(palco(family.family, family.channels), meteredSoon));
  TemporaryFolder folder;
  TestProgram program(folder.path());
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    ASSERT_EQ(add(program, receivers[i]->address()).status, 200);
    // Metering has to be on before the program is ended, or there would be nothing to switch off;
    // a family without metering has no such command to wait for.
    if (families[i].metered) {
      ASSERT_TRUE(eventually([&] { return receivers[i]->timesReceived("< SET 1 METER_RATE 01000 >") == 1; }));
    }
  }
  program.endOrderly();
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    SCOPED_TRACE(families[i].description);
    // The receiver may still be reading the last commands when the program has ended.
    EXPECT_TRUE(eventually([&] { return receivers[i]->openConnections() == 0; }));
    // With no connection left, these counts can no longer grow. The unmetered family must not
    // receive the switch-off command either.
    for (int n = 1; n <= families[i].channels; ++n)
      EXPECT_EQ(receivers[i]->timesReceived("< SET " + std::to_string(n) + " METER_RATE 00000 >"),
                families[i].metered ? 1 : 0)
          << n;
  }
}

#ifndef _WIN32

// Runs the real program as a child process, so the interrupt takes the same way as a user's
// Ctrl+C, which endOrderly in the test above does not cover.
TEST(ShureFamilies, CtrlCSwitchesMeteringOffBeforeTheProgramEnds) {
  FakeShure receiver(palco(sim::ShureFamily::slxd, 2), meteredSoon);
  TemporaryFolder home;
  int port = freePort();
  // The receiver is already in the saved configuration, so the program connects to it by itself,
  // with no call to the API.
  writeFile(home.path() / "QuorvexLintera" / "config.json",
            ordered_json{{"code", "482913"}, {"port", port}, {"hosts", {receiver.address() + "|Shure"}}}.dump());
  Running program({"-port", std::to_string(port)}, environmentFor(home.path()));
  ASSERT_TRUE(eventually([&] { return receiver.timesReceived("< SET 2 METER_RATE 01000 >") == 1; }, 10s));
  program.interrupt();
  // The switch-off commands are counted after the process is gone, so they had to leave before it
  // ended.
  EXPECT_TRUE(eventually([&] { return !program.alive(); }, 10s));
  EXPECT_EQ(receiver.timesReceived("< SET 1 METER_RATE 00000 >"), 1);
  EXPECT_EQ(receiver.timesReceived("< SET 2 METER_RATE 00000 >"), 1);
}

#endif

// An address of 127.0.0.0/8 of this test's own, so that port 2202 is free there.
asio::ip::address_v4 ownLoopbackAddress() {
  std::random_device random;
  // The low 24 bits run from 0x10000 to 0xFFFFFE, so the second byte is at least 1, which rules
  // out the usual loopback address, and the block's very last address is left out. For example,
  // 0x10203 gives the bytes 127, 1, 2 and 3.
  return asio::ip::address_v4(0x7F000000u | (std::uniform_int_distribution<uint32_t>(0x10000, 0xFFFFFE)(random)));
}

TEST(ShureFamilies, AReceiverThatRefusesTheConnectionGetsTheControllerAccessHint) {
  const std::string hint = "a porta 2202 recusou a conexão (num SLX-D, ative o Controller Access em Advanced Settings)";
  // The port is fixed because the receiver is added by host alone, which makes the program try
  // Shure on 2202; a port chosen by the system would not be found.
  asio::ip::tcp::endpoint where{ownLoopbackAddress(), 2202};
  FakeShure receiver(palco(sim::ShureFamily::slxd, 1), meteredSoon, where, {.refuse = true});
  const std::string host = where.address().to_string();
  TemporaryFolder folder;
  DriverTimings timings = fastDriverTimings();
  timings.shure.retryAfterLoss = 1s;  // time to see the refusal before the next attempt
  TestProgram program(folder.path(), timings);

  // Nothing has answered at this address yet, so the error lists each protocol tried and adds the
  // hint about the setting.
  auto refused = add(program, host);
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.json()["error"], "nenhum receptor respondeu em " + host +
                                         " (Shure: TCP 2202 · Sennheiser: UDP 45 · Sennheiser ew G3/G4: UDP 53212); " +
                                         hint + " · EW-DX com firmware 4 ou mais novo: ative o Legacy Mode no WSM");

  // Heard in this run, then refusing: since when it is silent, not the setting (a power cut
  // or a cable looks the same).
  receiver.onServer([](sim::ShureServer& server) { server.setFaults({}); });
  ASSERT_EQ(add(program, host).status, 200);
  ASSERT_TRUE(eventually([&] { return listedDevice(program, host + ":2202")["online"] == true; }));
  // Refusal is switched on before the connections are dropped, within one call on the server, so
  // the program's next attempt already meets it.
  receiver.onServer([](sim::ShureServer& server) {
    server.setFaults({.refuse = true});
    server.dropConnections();
  });
  EXPECT_TRUE(eventually([&] {
    auto device = listedDevice(program, host + ":2202");
    // The time comes from the same reading of the list as the error, so the two belong together;
    // it is only looked at once the device is offline.
    return device["online"] == false && device["error"] == silentSince(device["lastSeen"].get<int64_t>());
  })) << listedDevice(program, host + ":2202").dump();
}

}  // namespace
}  // namespace lintera::testing
