// An ew G3/G4 rack as the control app sees it through the API, with the emulated rack answering
// to port 53212 of the program: remembered, read, tuned and renamed with the rack's confirmation,
// refused, unplugged and back; added by address; and the port taken by another program until it
// is free.
//
// Most racks here listen on 127.0.0.1:53213, as in the demo, and are restored from the
// configuration: Wine binds a datagram socket on any loopback address to every loopback address
// and sends from 127.0.0.1, so a rack on its own address would take the program's 53212 and be
// heard from the wrong sender. Add by address asks a rack on its real port, so that one test puts
// the rack on its own address and runs where the system keeps loopback addresses apart.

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

sim::SimSettings oneRack(uint32_t address = rackAddress, std::optional<uint16_t> port = rackPort) {
  sim::SimSettings settings;
  settings.receivers.push_back({.place = sim::Place{address, port, 1}, .ewgModel = sim::ewG4Model});
  return settings;
}

// A configuration folder whose config.json remembers the rack with its protocol.
struct RememberingFolder : TemporaryFolder {
  RememberingFolder() {
    writeFile(path() / "QuorvexLintera" / "config.json",
              Json{{"code", "135790"}, {"port", 0}, {"hostsByProtocol", {rackId + "|Sennheiser|ew-g3g4"}}}.dump());
  }
};

Json channelOf(const Json& device) { return listedChannel(device, 1); }

class EwgReceiverTest : public ::testing::Test {
 protected:
  Json device() { return listedDevice(program, rackId); }
  Json channel() { return channelOf(device()); }

  Json apply(int64_t kHz, const std::string& name) {
    auto reply = program.api("/api/apply", Json{{"changes", Json::array({changeOf(rackId, 1, kHz, name)})}}.dump());
    EXPECT_EQ(reply.status, 200);
    auto results = reply.json()["results"];
    return results.is_array() && results.size() == 1 ? results[0] : Json(nullptr);
  }

  void waitRead() {
    ASSERT_TRUE(eventually([&] { return channel()["name"] == "Rack" && channel()["batt"] == 70; })) << device().dump();
  }

  sim::EmulatorThread rack{oneRack()};
  RememberingFolder folder;
  TestProgram program{folder.path()};
};

TEST_F(EwgReceiverTest, RestoredWithItsProtocolAndReadWithItsMeters) {
  ASSERT_NO_FATAL_FAILURE(waitRead());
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
  EXPECT_EQ(readConfig(folder.path())["hostsByProtocol"], Json::array({rackId + "|Sennheiser|ew-g3g4"}));
}

TEST_F(EwgReceiverTest, ATransmitterSwitchedOffIsNoEmptyBattery) {
  ASSERT_NO_FATAL_FAILURE(waitRead());
  rack.withEwg(0, [](sim::EwgServer& server) { sim::switchTransmitter(server.receiver(), false); });
  ASSERT_TRUE(eventually([&] { return channel()["txOn"] == false; }));
  EXPECT_EQ(channel()["batt"], nullptr);
  EXPECT_EQ(device()["online"], true);
  rack.withEwg(0, [](sim::EwgServer& server) { sim::switchTransmitter(server.receiver(), true); });
  EXPECT_TRUE(eventually([&] { return channel()["txOn"] == true && channel()["batt"] == 70; }));
}

TEST_F(EwgReceiverTest, TunedAndRenamedWithTheRacksConfirmation) {
  ASSERT_NO_FATAL_FAILURE(waitRead());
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
  ASSERT_NO_FATAL_FAILURE(waitRead());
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
  ASSERT_NO_FATAL_FAILURE(waitRead());
  rack.withEwg(0, [](sim::EwgServer& server) { sim::renameOnUnit(server.receiver(), "Coro"); });
  EXPECT_TRUE(eventually([&] { return channel()["name"] == "Coro"; }));
}

TEST_F(EwgReceiverTest, UnpluggedAndBack) {
  ASSERT_NO_FATAL_FAILURE(waitRead());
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

// Whether a datagram socket on one loopback address leaves the port free on the others.
bool loopbackAddressesKeptApart() {
  boost::asio::io_context io;
  boost::asio::ip::udp::socket program(io);
  boost::system::error_code error;
  program.open(boost::asio::ip::udp::v4(), error);
  if (!error) program.bind({boost::asio::ip::make_address_v4("127.0.0.1"), 53212}, error);
  return !error;
}

TEST(EwgAddedByAddress, AskedOnItsPortReadAndRemembered) {
  const std::string host = "127.0.53.1";
  sim::EmulatorThread rack{oneRack(0x7F003501, std::nullopt)};
  if (!loopbackAddressesKeptApart())
    GTEST_SKIP() << "a rack's port 53212 on 127.0.53.1 holds it on 127.0.0.1 too here (as under Wine)";
  TemporaryFolder folder;
  TestProgram program(folder.path());
  auto reply = add(program, host);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["id"], host + ":53212");
  EXPECT_TRUE(eventually([&] {
    Json view = listedDevice(program, host + ":53212");
    return view.is_object() && view["online"] == true && channelOf(view)["name"] == "Rack";
  }));
  EXPECT_TRUE(eventually([&] {
    Json config = readConfig(folder.path());
    return config.is_object() && config["hostsByProtocol"] == Json::array({host + "|Sennheiser|ew-g3g4"});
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
  RememberingFolder folder;
  TestProgram program(folder.path());
  ASSERT_TRUE(eventually([&] { return listedDevice(program, rackId)["error"] == portBusy; }));
  EXPECT_EQ(countOf(logMessages(program), portBusy), 1);
  // Added by address meanwhile: the same sentence says why nothing answers.
  auto reply = add(program, "127.0.0.1:53212");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.json()["error"], "nenhum receptor respondeu em 127.0.0.1:53212 · " + portBusy);

  holder.release();
  EXPECT_TRUE(eventually([&] {
    Json view = listedDevice(program, rackId);
    return view["online"] == true && channelOf(view)["name"] == "Rack";
  }));
  EXPECT_EQ(
      countOf(logMessages(program), "A porta UDP 53212 foi liberada e os receptores ew G3/G4 voltam a ser ouvidos."),
      1);
  EXPECT_EQ(countOf(logMessages(program), portBusy), 1);
}

}  // namespace
}  // namespace lintera::testing
