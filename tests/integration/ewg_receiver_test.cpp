// An ew G3/G4 rack as the control app sees it through the API, with the emulated rack answering
// to port 53212 of the program: added by address, read, tuned and renamed with the rack's
// confirmation, refused, unplugged and back, restored from the configuration; and the port taken
// by another program until it is free.
//
// The rack listens on 127.0.0.1:53213, as in the demo: Wine binds a datagram socket on any
// loopback address to every loopback address and sends from 127.0.0.1, so a rack on its own
// address would take the program's 53212 and be heard from the wrong sender. The rack on its
// real port and address is ewg_netns's.

#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "core/units.h"
#include "receptor_sim/emulator_thread.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr uint32_t rackAddress = 0x7F000001;  // 127.0.0.1
constexpr uint16_t rackPort = 53213;
const std::string rackId = "127.0.0.1:53213";
const std::string portBusy =
    "A porta UDP 53212 deste computador está em uso por outro programa (o WSM da Sennheiser aberto?), e os "
    "receptores ew G3/G4 só respondem a ela: feche esse programa e eles voltam sozinhos.";

sim::SimSettings oneRack() {
  sim::SimSettings settings;
  settings.receivers.push_back({.place = sim::Place{rackAddress, rackPort, 1}, .ewgModel = sim::ewG4Model});
  return settings;
}

class EwgReceiverTest : public ::testing::Test {
 protected:
  Json device() { return listedDevice(program, rackId); }
  Json channel() { return listedChannel(device(), 1); }

  Json apply(int64_t kHz, const std::string& name) {
    auto reply = program.api("/api/apply", Json{{"changes", Json::array({changeOf(rackId, 1, kHz, name)})}}.dump());
    EXPECT_EQ(reply.status, 200);
    auto results = reply.json()["results"];
    return results.is_array() && results.size() == 1 ? results[0] : Json(nullptr);
  }

  void addAndRead() {
    auto reply = add(program, rackId);
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_EQ(reply.json()["id"], rackId);
    ASSERT_TRUE(eventually([&] { return channel()["name"] == "Rack" && channel()["batt"] == 70; })) << device().dump();
  }

  sim::EmulatorThread rack{oneRack()};
  TemporaryFolder folder;
  TestProgram program{folder.path()};
};

TEST_F(EwgReceiverTest, AddedByAddressIsReadWithItsMeters) {
  ASSERT_NO_FATAL_FAILURE(addAndRead());
  Json view = device();
  EXPECT_EQ(view["brand"], "Sennheiser");
  EXPECT_EQ(view["port"], rackPort);
  EXPECT_EQ(view["online"], true);
  EXPECT_EQ(view["error"], "");
  EXPECT_EQ(view["channels"].size(), 1u);
  Json ch = channel();
  EXPECT_EQ(ch["freqKHz"], 518200);
  EXPECT_EQ(ch["groupChan"], "1,01");
  EXPECT_EQ(ch["rssi"], -83);   // 60 %
  EXPECT_EQ(ch["audio"], -10);  // 45 %
  EXPECT_EQ(ch["battUnit"], "%");
  EXPECT_EQ(ch["txOn"], true);
  EXPECT_FALSE(ch.contains("warnings"));
}

TEST_F(EwgReceiverTest, ATransmitterSwitchedOffIsNoEmptyBattery) {
  ASSERT_NO_FATAL_FAILURE(addAndRead());
  rack.withEwg(0, [](sim::EwgServer& server) { sim::switchTransmitter(server.receiver(), false); });
  ASSERT_TRUE(eventually([&] { return channel()["txOn"] == false; }));
  EXPECT_EQ(channel()["batt"], nullptr);
  EXPECT_EQ(device()["online"], true);
  rack.withEwg(0, [](sim::EwgServer& server) { sim::switchTransmitter(server.receiver(), true); });
  EXPECT_TRUE(eventually([&] { return channel()["txOn"] == true && channel()["batt"] == 70; }));
}

TEST_F(EwgReceiverTest, TunedAndRenamedWithTheRacksConfirmation) {
  ASSERT_NO_FATAL_FAILURE(addAndRead());
  Json result = apply(530125, "Solo");
  EXPECT_EQ(result["ok"], true) << result.dump();
  EXPECT_FALSE(result.contains("error")) << result.dump();
  Json ch = channel();
  EXPECT_EQ(ch["freqKHz"], 530125);
  EXPECT_EQ(ch["name"], "Solo");
  // A frequency set directly belongs to no bank.
  EXPECT_FALSE(ch.contains("groupChan"));
  auto [name, kHz] = rack.withEwg(0, [](sim::EwgServer& server) {
    return std::pair{server.receiver().name, server.receiver().kHz};
  });
  EXPECT_EQ(name, "Solo");
  EXPECT_EQ(kHz, 530125);
}

TEST_F(EwgReceiverTest, AFrequencyOutsideTheUnitIsRefusedWithItsReason) {
  ASSERT_NO_FATAL_FAILURE(addAndRead());
  Json result = apply(600000, "");
  EXPECT_EQ(result["ok"], false) << result.dump();
  EXPECT_EQ(result["error"],
            "o receptor recusou 600.000 MHz: o valor está fora da faixa do receptor (1020: Out of range [ see "
            "RfConfig ]) · a faixa dele: 516.000 a 558.000 MHz em passos de 25 kHz");
  EXPECT_EQ(channel()["freqKHz"], 518200);
  // A later change is not taken for refused.
  EXPECT_EQ(apply(540000, "")["ok"], true);
}

TEST_F(EwgReceiverTest, AChangeOnTheUnitIsReadAgain) {
  ASSERT_NO_FATAL_FAILURE(addAndRead());
  rack.withEwg(0, [](sim::EwgServer& server) { sim::renameOnUnit(server.receiver(), "Coro"); });
  EXPECT_TRUE(eventually([&] { return channel()["name"] == "Coro"; }));
}

TEST_F(EwgReceiverTest, UnpluggedAndBack) {
  ASSERT_NO_FATAL_FAILURE(addAndRead());
  rack.setFaults(0, {.silent = true});
  ASSERT_TRUE(eventually([&] { return device()["online"] == false; }));
  EXPECT_EQ(device()["error"],
            "sem resposta na porta UDP 53212 · confira os ajustes de rede do receptor (no G3 e no EM 2000, firmware "
            "1.7.0 ou mais recente)");
  // Its push lapsed while it was away: it is asked for again and the meters come back.
  rack.withEwg(0, [](sim::EwgServer& server) { server.receiver().afPercent = 85; });
  rack.setFaults(0, {});
  EXPECT_TRUE(eventually([&] { return device()["online"] == true && channel()["audio"] == 0; }));
  EXPECT_EQ(device()["error"], "");
}

TEST(EwgRemembered, RestoredWithItsProtocol) {
  sim::EmulatorThread rack{oneRack()};
  TemporaryFolder folder;
  {
    TestProgram program(folder.path());
    ASSERT_EQ(add(program, rackId).status, 200);
    ASSERT_TRUE(eventually([&] {
      Json config = readConfig(folder.path());
      return config.is_object() && config["hostsByProtocol"] == Json::array({rackId + "|Sennheiser|ew-g3g4"});
    }));
  }
  TestProgram restored(folder.path());
  EXPECT_TRUE(eventually([&] {
    Json view = listedDevice(restored, rackId);
    return view.is_object() && view["online"] == true && listedChannel(view, 1)["name"] == "Rack";
  }));
}

// Another program holding local port 53212 (WSM open on the same computer), as a plain socket.
class PortHolder {
 public:
  PortHolder() : socket_(io_, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 53212)) {}
  void release() { socket_.close(); }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::udp::socket socket_;
};

TEST(EwgSharedPort, TakenByAnotherProgramUntilItIsFree) {
  sim::EmulatorThread rack{oneRack()};
  PortHolder holder;
  TemporaryFolder folder;
  writeFile(folder.path() / "QuorvexLintera" / "config.json",
            Json{{"code", "135790"}, {"port", 0}, {"hostsByProtocol", {rackId + "|Sennheiser|ew-g3g4"}}}.dump());
  TestProgram program(folder.path());
  ASSERT_TRUE(eventually([&] { return listedDevice(program, rackId)["error"] == portBusy; }));
  EXPECT_EQ(countOf(logMessages(program), portBusy), 1);
  // Added by address meanwhile: the same sentence says why nothing answers.
  auto reply = add(program, rackId);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.json()["error"], "nenhum receptor respondeu em " + rackId + " · " + portBusy);

  holder.release();
  EXPECT_TRUE(eventually([&] {
    Json view = listedDevice(program, rackId);
    return view["online"] == true && listedChannel(view, 1)["name"] == "Rack";
  }));
  EXPECT_EQ(
      countOf(logMessages(program), "A porta UDP 53212 foi liberada e os receptores ew G3/G4 voltam a ser ouvidos."),
      1);
  EXPECT_EQ(countOf(logMessages(program), portBusy), 1);
}

}  // namespace
}  // namespace lintera::testing
