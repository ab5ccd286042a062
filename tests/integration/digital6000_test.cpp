// A Sennheiser Digital 6000 receiver as the control app sees it through the API: added by address
// and read in its own paths, tuned and renamed with the receiver's confirmation, refused with the
// SSC code and the unit's own range, its transmitter switched off, its meter subscription renewed, unplugged and back;
// and an SSC product the program does not know.

#include <string>

#include <gtest/gtest.h>

#include "support/fake_ssc.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

DriverTimings digital6000Timings() {
  DriverTimings timings = fastDriverTimings();
  timings.ssc.confirmation = 2s;
  // Renewed every half second, so a lapsed subscription would show within a test.
  timings.ssc.meterSubscriptionLifetime = 1s;
  return timings;
}

class Digital6000Test : public ::testing::Test {
 protected:
  Digital6000Test()
      : receiver(sim::emulatedDigital6000("EM6000", "Palco")), program(folder.path(), digital6000Timings()) {}

  std::string id() const { return receiver.address(); }
  Json device() { return listedDevice(program, id()); }
  Json channel(int ch) { return listedChannel(device(), ch); }

  Json applyOne(int ch, int64_t kHz, const std::string& name) {
    auto reply = program.api("/api/apply", Json{{"changes", Json::array({changeOf(id(), ch, kHz, name)})}}.dump());
    EXPECT_EQ(reply.status, 200);
    auto results = reply.json()["results"];
    return results.is_array() && results.size() == 1 ? results[0] : Json(nullptr);
  }

  void addAndWaitForChannels() {
    ASSERT_EQ(add(program, id()).status, 200);
    ASSERT_TRUE(eventually([&] {
      return listedChannelNumbers(device()) == std::vector{1, 2} && channel(2)["name"] == "D6K 2" &&
             channel(1)["rssi"] == -52.5 && channel(2)["batt"] == 30;
    })) << device().dump();
  }

  TemporaryFolder folder;
  FakeSsc receiver;
  TestProgram program;
};

TEST_F(Digital6000Test, IsReadInItsOwnPaths) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  Json view = device();
  EXPECT_EQ(view["brand"], "Sennheiser");
  EXPECT_EQ(view["model"], "EM6000");
  EXPECT_EQ(view["name"], "Palco");
  EXPECT_EQ(view["online"], true);
  Json first = channel(1);
  EXPECT_EQ(first["freqKHz"], 553000);
  EXPECT_EQ(first["name"], "D6K 1");
  EXPECT_EQ(first["groupChan"], "1,1");
  // RF of the stronger antenna and AF from the packed meters.
  EXPECT_EQ(first["rssi"], -52.5);
  EXPECT_EQ(first["audio"], -24);
  EXPECT_EQ(first["batt"], 70);
  EXPECT_EQ(first["battUnit"], "%");
  EXPECT_EQ(first["battMin"], 270);
  EXPECT_EQ(first["txOn"], true);
  EXPECT_FALSE(first.contains("warnings"));
  // Never asked for the EW-DX's meters: its levels come in its own packed report.
  for (const auto& datagram : receiver.received()) EXPECT_EQ(datagram.find(R"("m":)"), std::string::npos) << datagram;
  // Remembered as a Sennheiser receiver like any other.
  EXPECT_TRUE(eventually([&] {
    Json config = readConfig(folder.path());
    return config.is_object() && config["hosts"] == Json::array({id() + "|Sennheiser"});
  }));
}

TEST_F(Digital6000Test, TunedAndRenamedWithConfirmationAndRefusedWithItsCode) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  for (bool echoesXid : {true, false}) {
    SCOPED_TRACE(echoesXid ? "with the transaction id echoed" : "without it");
    receiver.setEchoesXid(echoesXid);
    int64_t kHz = echoesXid ? 606500 : 606525;
    Json result = applyOne(1, kHz, echoesXid ? "Coro" : "Solo");
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["error"], nullptr) << result.dump();
    EXPECT_EQ(channel(1)["freqKHz"], kHz);
    EXPECT_EQ(channel(1)["name"], echoesXid ? "Coro" : "Solo");

    Json refused = applyOne(2, 606510, "Baixo");
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"],
              "o receptor recusou 606.510 MHz: fora da faixa dele ou fora do passo (valor não aceito · código 406); "
              "o canal sintoniza de 470.100 a 713.900 MHz em passos de 25 kHz");
    EXPECT_EQ(channel(2)["freqKHz"], 556000);
  }
  EXPECT_GT(countOf(receiver.received(), R"({"osc":{"xid":1},"rx1":{"carrier":606500}})"), 0);
}

TEST_F(Digital6000Test, ATransmitterSwitchedOffIsNoEmptyBatteryAndLevelsGoOnAfterTheSubscriptionEnds) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setTransmitterOn(2, false);
  EXPECT_TRUE(eventually([&] {
    Json second = channel(2);
    return second["txOn"] == false && second["batt"].is_null() && second["battMin"].is_null() &&
           second["rssi"].is_null() && second["audio"].is_null();
  })) << channel(2).dump();
  // The receiver ends the subscription (310): it is renewed, and levels keep coming.
  receiver.endSubscriptions();
  receiver.setRssi(1, -40);
  EXPECT_TRUE(eventually([&] { return channel(1)["rssi"] == -40; })) << channel(1).dump();
  EXPECT_EQ(device()["error"], "");
  receiver.setTransmitterOn(2, true);
  EXPECT_TRUE(eventually([&] { return channel(2)["txOn"] == true && channel(2)["batt"] == 30; }));
}

TEST_F(Digital6000Test, UnpluggedAndBack) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setSilent(true);
  EXPECT_TRUE(eventually([&] { return device()["online"] == false; }));
  receiver.setSilent(false);
  EXPECT_TRUE(eventually([&] { return device()["online"] == true && device()["error"] == ""; }));
  receiver.setRssi(1, -45);
  EXPECT_TRUE(eventually([&] { return channel(1)["rssi"] == -45; }));
}

TEST(Digital6000Range, AProductThatNoEntryKnowsIsReadInThePathsItAnswersAndRecorded) {
  TemporaryFolder folder;
  TestProgram program(folder.path(), digital6000Timings());
  // A product of a newer firmware, answering in Digital 6000 paths.
  FakeSsc newer(sim::emulatedDigital6000("EM6000-MKII", "Nova"));
  ASSERT_EQ(add(program, newer.address()).status, 200);
  EXPECT_TRUE(eventually([&] {
    Json first = listedChannel(listedDevice(program, newer.address()), 1);
    return first["freqKHz"] == 553000 && first["rssi"] == -52.5 && first["batt"] == 70;
  })) << listedDevice(program, newer.address()).dump();
  EXPECT_GT(countOf(logMessages(program), "Modelo que o programa não conhece: Sennheiser EM6000-MKII " +
                                              newer.address() + ", lido como Digital 6000."),
            0);
}

}  // namespace
}  // namespace lintera::testing
