// A Shure receiver added by address is asked what it is on the connection its driver then goes
// on with: one connection, as receivers with few slots need; a model the program does not know
// is read all the same; an SLX-D+ says whether its transmitter is on whichever way it can.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_shure.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Every channel listed with its name and frequency, as the receiver has them.
bool readWhole(TestProgram& program, FakeShure& receiver) {
  auto device = listedDevice(program, receiver.address());
  auto channels = receiver.onServer([](sim::ShureServer& server) { return server.receiver().channels; });
  if (device.is_null() || device["online"] != true || device["channels"].size() != channels.size()) return false;
  for (const auto& [ch, channel] : channels) {
    auto listed = listedChannel(device, ch);
    if (listed.is_null() || listed["name"] != channel.name || listed["freqKHz"] != channel.freqKHz) return false;
  }
  return true;
}

std::vector<std::string> recordedMessages(TestProgram& program) {
  std::vector<std::string> messages;
  for (const auto& line : program.log().recentRecord()) messages.push_back(line.size() > 9 ? line.substr(9) : line);
  return messages;
}

TEST(ShureOneConnection, AddByAddressGoesOnWithTheConnectionThatAskedWhatItIs) {
  // One slot, and a closed connection holds it for a while: a second connection would be turned away.
  sim::ShureServerOptions oneSlot = scriptedDelivery;
  oneSlot.slots = 1;
  oneSlot.slotHold = 2s;
  FakeShure receiver(sim::emulatedShure(sim::ShureFamily::slxdPlus, 2, "Palco A"), oneSlot);
  TemporaryFolder folder;
  // Polls far apart: a channel asked again at a poll would be one whose first answers were lost.
  DriverTimings timings = fastDriverTimings();
  timings.shure.batteryPoll = 5s;
  TestProgram program(folder.path(), timings);

  ASSERT_EQ(add(program, receiver.address()).status, 200);
  EXPECT_TRUE(eventually([&] { return readWhole(program, receiver); }, 10s))
      << listedDevice(program, receiver.address()).dump();
  EXPECT_TRUE(eventually([&] { return receiver.timesReceived("< SET 2 METER_RATE 01000 >") == 1; }));
  EXPECT_EQ(receiver.connectionsAccepted(), 1);
  EXPECT_EQ(receiver.openConnections(), 1);
  // The first channel's answers to the identity question reached the driver: it was not asked again.
  EXPECT_EQ(receiver.timesReceived("< GET 1 ALL >"), 1);
  EXPECT_EQ(receiver.timesReceived("< GET 2 ALL >"), 1);
  EXPECT_EQ(listedDevice(program, receiver.address())["model"], "SLXD4D+");
}

TEST(ShureOneConnection, AModelTheTableDoesNotKnowIsAddedAndReadInTheWordsItAnswersWith) {
  // A four-channel receiver in ULX-D words under a model name of no known family.
  sim::ShureReceiver unknown = sim::emulatedShure(sim::ShureFamily::ulxd, 4, "Palco B");
  unknown.model = "KX4Q";
  FakeShure receiver(unknown);
  TemporaryFolder folder;
  TestProgram program(folder.path());

  ASSERT_EQ(add(program, receiver.address()).status, 200);
  EXPECT_TRUE(eventually([&] { return readWhole(program, receiver); }, 10s))
      << listedDevice(program, receiver.address()).dump();
  // Its levels come with the polls, in the family's words; it is never metered.
  EXPECT_TRUE(eventually([&] {
    auto channel = listedChannel(listedDevice(program, receiver.address()), 4);
    return !channel.is_null() && channel["rssi"] == -57 && channel["audio"] == -24 && channel["batt"] == 2;
  })) << listedDevice(program, receiver.address()).dump();
  EXPECT_TRUE(eventually([&] { return receiver.timesReceived("< GET 4 AUDIO_LVL >") >= 2; }));
  for (const auto& command : receiver.commands()) EXPECT_EQ(command.find("METER_RATE"), std::string::npos) << command;
  auto state = program.request("GET", "/estado.json").json();
  EXPECT_EQ(state["leiturasPorConsulta"], ordered_json::array({receiver.address()}));

  const std::string recorded =
      "Modelo que o Lintera não conhece: Shure KX4Q \"Palco B\" " + receiver.address() +
      ". É lido com os padrões da família que as respostas dele indicam, sem medição contínua.";
  EXPECT_TRUE(eventually([&] { return countOf(recordedMessages(program), recorded) == 1; }));
}

TEST(ShureOneConnection, AnSlxdPlusShowsItsTransmitterWhetherItReportsTheSlotsOrNot) {
  struct Case {
    const char* what;
    sim::ShureFamily family;
  };
  const Case cases[] = {
      {"slots reported: LINK_STATUS says", sim::ShureFamily::slxdPlus},
      {"LINK_STATUS refused: TX_MODEL names the transmitter on", sim::ShureFamily::slxdPlusNoLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeShure receiver(sim::emulatedShure(c.family, 2, "Palco C"));
    TemporaryFolder folder;
    TestProgram program(folder.path());
    const std::string id = receiver.address();
    ASSERT_EQ(add(program, id).status, 200);
    auto transmitter = [&](int ch) {
      auto channel = listedChannel(listedDevice(program, id), ch);
      return channel.is_null() ? "none"
                               : std::string(channel["txOn"] == true ? "on " : "off ") + channel["txModel"].dump();
    };
    EXPECT_TRUE(eventually([&] { return transmitter(1) == "on \"SLXD1+\"" && transmitter(2) == "on \"SLXD1+\""; }))
        << transmitter(1) << " / " << transmitter(2);

    receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(1, false); });
    EXPECT_TRUE(eventually([&] { return transmitter(1).starts_with("off"); })) << transmitter(1);
    EXPECT_EQ(transmitter(2), "on \"SLXD1+\"");
    // Polled a few more times: still off, as the receiver says.
    auto polls = receiver.timesReceived("< GET 1 TX_MODEL >");
    ASSERT_TRUE(eventually([&] { return receiver.timesReceived("< GET 1 TX_MODEL >") >= polls + 3; }));
    EXPECT_TRUE(transmitter(1).starts_with("off")) << transmitter(1);

    receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(1, true); });
    EXPECT_TRUE(eventually([&] { return transmitter(1) == "on \"SLXD1+\""; })) << transmitter(1);

    // A receiver that refused LINK_STATUS is not asked for it again on that connection.
    auto askedLinkStatus = [&] {
      std::ptrdiff_t asked = 0;
      for (const auto& command : receiver.commands()) asked += command.find("LINK_STATUS") != std::string::npos;
      return asked;
    };
    const auto asked = askedLinkStatus();
    polls = receiver.timesReceived("< GET 2 TX_MODEL >");
    ASSERT_TRUE(eventually([&] { return receiver.timesReceived("< GET 2 TX_MODEL >") >= polls + 3; }));
    if (c.family == sim::ShureFamily::slxdPlusNoLink)
      EXPECT_EQ(askedLinkStatus(), asked);
    else
      EXPECT_GE(askedLinkStatus(), asked + 6) << "two slots of two channels at every poll";
  }
}

}  // namespace
}  // namespace lintera::testing
