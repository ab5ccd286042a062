// A Shure UHF-R as the control app sees it through the API, against the emulator's UHF-R on
// loopback: restored from the configuration, read whether it answers to the asking port or to
// the program's port 2202, told silent with what to check, found by address and by a scan,
// unplugged and back, and its changes refused at once.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "drivers/uhfr/uhfr_driver.h"
#include "receptor_sim/emulator_thread.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
namespace asio = boost::asio;
using asio::ip::udp;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Starts from the shared fast timings and changes only the UHF-R ones. Their proportions matter:
// the silence limit is two reading rounds (2 × 300 ms = 600 ms), so it must stay above the reading
// interval for a receiver that answers to count as present.
DriverTimings uhfrTimings() {
  DriverTimings timings = fastDriverTimings();
  timings.uhfr.tick = 100ms;
  timings.uhfr.readingsEvery = 300ms;
  timings.uhfr.silenceLimit = 600ms;
  timings.uhfr.meterInterval = 100ms;
  timings.uhfr.meterRenewal = 500ms;
  return timings;
}

// A UDP port that nothing holds now.
uint16_t freeUdpPort() {
  // Port 0 lets the system pick a port. The socket closes on return, so the caller can bind the
  // number, but nothing reserves it in the meantime.
  asio::io_context io;
  udp::socket socket(io, udp::endpoint(udp::v4(), 0));
  return socket.local_endpoint().port();
}

// What another program does to the shared port (the maker's own software, open on the same computer).
class PortHolder {
 public:
  // Binding in the constructor takes the port at once and throws if that fails. The port stays
  // taken until the object is destroyed, and whatever arrives there is never read.
  explicit PortHolder(uint16_t port) : socket_(io_, udp::endpoint(udp::v4(), port)) {}

 private:
  // Declared before the socket because members are destroyed in reverse order and the socket needs
  // a living io_context.
  asio::io_context io_;
  udp::socket socket_;
};

// The address is an integer in host order: 0x7F000001 is 127.0.0.1. With port 0, callers must take
// the real address from the running emulator. An empty replyPort makes the receiver answer to the
// port that asked; a value sends the answers to that port.
sim::SimSettings oneUhfr(uint32_t address, uint16_t port, int channels, std::optional<uint16_t> replyPort) {
  sim::SimSettings settings;
  sim::ReceiverGroup group;
  group.place = sim::Place{address, port, 1};
  group.uhfr = true;
  settings.receivers.push_back(group);
  settings.channels = channels;
  settings.uhfrReplyPort = replyPort;
  return settings;
}

// The datagrams an emulated receiver got, from its thread.
class Received {
 public:
  // The returned callback keeps a pointer to this object, so a Received must be declared before
  // the emulator that uses it and so outlive it.
  sim::Emulator::LogLine hook() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      // Copies the text, since a string_view does not own what it points to.
      lines_.emplace_back(line);
    };
  }
  // Counts lines, not occurrences: a line holding the text twice adds one. The lock is needed
  // because the emulator's thread may be adding lines during the count.
  size_t containing(const std::string& text) {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Must run before the TestProgram is built on the same folder, so that the program finds the entry
// at startup. The entry reads "address|brand|protocol", and the inner braces make it a list of
// one.
void remember(const TemporaryFolder& folder, const std::string& entry) {
  writeFile(folder.path() / "QuorvexLintera" / "config.json",
            ordered_json{{"code", "482913"}, {"port", 0}, {"hosts", nullptr}, {"hostsByProtocol", {entry}}}.dump());
}

// Online, with every channel's name, frequency, battery and meter levels read.
bool readWhole(const ordered_json& device, size_t channels) {
  // The null test comes first because the device may not be listed yet, and a const null value
  // must not be indexed. Comparing the channel count keeps a partly filled list from passing.
  if (device.is_null() || device["online"] != true || device["channels"].size() != channels) return false;
  for (const auto& channel : device["channels"])
    if (channel["freqKHz"] == 0 || channel["name"] == "" || channel["batt"].is_null() || channel["rssi"].is_null() ||
        channel["audio"].is_null())
      return false;
  return true;
}

// Callers look for this with rfind(text, 0) == 0, which is true only when the message begins with
// it.
std::string silenceStart(const std::string& port) { return "sem resposta na porta UDP " + port; }

TEST(UhfrReceiver, AnswersToTheAskingPortAndToTheProgramsPortAreBothRead) {
  struct Case {
    std::string description;
    bool portHeldElsewhere;  // another program holds the port the program prefers
    bool receiverAnswersToThatPort;
  };
  const Case cases[] = {
      {"back to the asking port, the preferred one held by another program", true, false},
      {"to the program's own port", false, true},
      {"back to the asking port, the program on its own port", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // Each case gets its own port, emulator, folder and program, so nothing carries over from the
    // case before.
    uint16_t programPort = freeUdpPort();
    std::optional<PortHolder> holder;
    // The port must be taken before the program starts, so that the program finds it occupied and
    // has to ask from another one.
    if (c.portHeldElsewhere) holder.emplace(programPort);
    sim::EmulatorThread emulator(
        oneUhfr(0x7F000001, 0, 2, c.receiverAnswersToThatPort ? std::optional(programPort) : std::nullopt));
    std::string id = emulator.receivers().at(0).address;
    TemporaryFolder folder;
    remember(folder, id + "|Shure|uhf-r");
    TestProgram program(folder.path(), uhfrTimings(), {.uhfrPort = programPort});

    ASSERT_TRUE(eventually([&] { return readWhole(listedDevice(program, id), 2); }))
        << listedDevice(program, id).dump();
    ordered_json device = listedDevice(program, id);
    EXPECT_EQ(device["brand"], "Shure");
    EXPECT_EQ(device["error"], "");
    ordered_json first = listedChannel(device, 1);
    // The update time differs between runs. With it gone, the whole channel can be compared, so an
    // added, missing or reordered field also fails the test.
    first.erase("updated");
    EXPECT_EQ(first, (ordered_json{{"ch", 1},
                                   {"name", "UHF R 1-1"},
                                   {"freqKHz", 519500},
                                   {"groupChan", "01,01"},
                                   {"rssi", -62},
                                   {"audio", -18},
                                   {"batt", 4},
                                   {"battUnit", "bars"},
                                   {"battMin", nullptr},
                                   {"txModel", ""},
                                   {"txOn", true}}));
    // Channel 2 has its own frequency, 1250 kHz above channel 1, so mixed-up channels would show
    // here.
    EXPECT_EQ(listedChannel(device, 2)["freqKHz"], 520750);
  }
}

// Joins the two conditions that the cases above try separately: the port is held elsewhere and the
// receiver answers only to it, so the answers end up at the holder.
TEST(UhfrReceiver, OneThatAnswersWhereTheProgramCannotListenIsToldSilentWithWhatToCheck) {
  uint16_t programPort = freeUdpPort();
  PortHolder holder(programPort);
  sim::EmulatorThread emulator(oneUhfr(0x7F000001, 0, 1, programPort));
  std::string id = emulator.receivers().at(0).address;
  TemporaryFolder folder;
  remember(folder, id + "|Shure|uhf-r");
  TestProgram program(folder.path(), uhfrTimings(), {.uhfrPort = programPort});

  // The id is "address:port", so this keeps what follows the colon.
  std::string receiverPort = id.substr(id.find(':') + 1);
  ASSERT_TRUE(eventually([&] { return listedDevice(program, id)["error"] != ""; })) << listedDevice(program, id).dump();
  ordered_json device = listedDevice(program, id);
  EXPECT_EQ(device["online"], false);
  std::string error = device["error"];
  // The message names two ports: it opens with the receiver's, which gave no answer, and later
  // names the program's own, which is occupied.
  EXPECT_EQ(error.rfind(silenceStart(receiverPort), 0), 0u) << error;
  EXPECT_NE(error.find("firewall"), std::string::npos) << error;
  EXPECT_NE(
      error.find("a porta UDP " + std::to_string(programPort) + " deste computador está ocupada por outro programa"),
      std::string::npos)
      << error;
}

TEST(UhfrReceiver, ChangesAreRefusedAtOnceAndNothingIsSent) {
  Received received;
  uint16_t programPort = freeUdpPort();
  sim::EmulatorThread emulator(oneUhfr(0x7F000001, 0, 2, std::nullopt), received.hook());
  std::string id = emulator.receivers().at(0).address;
  TemporaryFolder folder;
  remember(folder, id + "|Shure|uhf-r");
  TestProgram program(folder.path(), uhfrTimings(), {.uhfrPort = programPort});
  ASSERT_TRUE(eventually([&] { return readWhole(listedDevice(program, id), 2); }));

  const std::string watchOnly(uhfrWatchOnlyText);
  // Covers a frequency with a name, a name with frequency 0, and a frequency with an empty name,
  // over both channels.
  ordered_json changes = {changeOf(id, 1, 530000, "Voz"), changeOf(id, 2, 0, "Baixo"), changeOf(id, 2, 531000, "")};
  auto applied = program.api("/api/apply", ordered_json{{"changes", changes}}.dump());
  // The request as a whole succeeds; the refusal is reported in each change's own result.
  ASSERT_EQ(applied.status, 200);
  ordered_json results = applied.json()["results"];
  ASSERT_EQ(results.size(), 3u);
  for (const auto& result : results) {
    SCOPED_TRACE(result.dump());
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["error"], watchOnly);
  }
  // The log shows MHz with three decimals, so 530000 kHz becomes 530.000 MHz. The refusal must be
  // logged exactly once.
  EXPECT_EQ(countOf(logMessages(program),
                    "Recusado  " + listedLabel(program, id) + " canal 1: 530.000 MHz \"Voz\": " + watchOnly),
            1);
  // The emulator logged every datagram from the start, so this covers the initial reading as well
  // as the refused changes.
  EXPECT_EQ(received.containing("SET"), 0u);
  ordered_json device = listedDevice(program, id);
  EXPECT_EQ(listedChannel(device, 1)["freqKHz"], 519500);
  EXPECT_EQ(listedChannel(device, 1)["name"], "UHF R 1-1");
}

TEST(UhfrReceiver, MetersAreAskedSlowlyAndStoppedWhenTheReceiverIsRemoved) {
  Received received;
  sim::EmulatorThread emulator(oneUhfr(0x7F000001, 0, 2, std::nullopt), received.hook());
  std::string id = emulator.receivers().at(0).address;
  TemporaryFolder folder;
  remember(folder, id + "|Shure|uhf-r");
  DriverTimings timings = uhfrTimings();
  // Replaces the fast meter timings with slower ones, for this test only.
  timings.uhfr.meterInterval = 1s;
  timings.uhfr.meterRenewal = 5s;
  TestProgram program(folder.path(), timings, {.uhfrPort = freeUdpPort()});
  ASSERT_TRUE(eventually([&] { return received.containing("* METER 2 ALL 034 *") > 0; }));
  EXPECT_EQ(received.containing("* METER 1 ALL 034 *"), received.containing("* METER 2 ALL 034 *"));
  ASSERT_TRUE(eventually([&] { return !listedChannel(listedDevice(program, id), 2)["rssi"].is_null(); }));

  EXPECT_EQ(program.api("/api/remove", ordered_json{{"id", id}}.dump()).status, 200);
  // Polled, because the stop request reaches the emulator on another thread and may come after the
  // API has answered.
  EXPECT_TRUE(eventually([&] { return received.containing("* METER 1 ALL STOP *") == 1; }));
  EXPECT_TRUE(eventually([&] { return received.containing("* METER 2 ALL STOP *") == 1; }));
}

TEST(UhfrReceiver, ATransmitterSwitchedOffShowsAsOffWithoutABattery) {
  sim::EmulatorThread emulator(oneUhfr(0x7F000001, 0, 2, std::nullopt));
  std::string id = emulator.receivers().at(0).address;
  TemporaryFolder folder;
  remember(folder, id + "|Shure|uhf-r");
  TestProgram program(folder.path(), uhfrTimings(), {.uhfrPort = freeUdpPort()});
  ASSERT_TRUE(eventually([&] { return readWhole(listedDevice(program, id), 2); }));

  // Only channel 2 is switched off, so channel 1 can show that the change stays on its own
  // channel.
  emulator.withUhfr(0, [](sim::UhfrServer& receiver) { receiver.setTransmitter(2, false); });
  ASSERT_TRUE(eventually([&] { return listedChannel(listedDevice(program, id), 2)["txOn"] == false; }));
  ordered_json off = listedChannel(listedDevice(program, id), 2);
  EXPECT_TRUE(off["batt"].is_null()) << off.dump();
  EXPECT_EQ(listedChannel(listedDevice(program, id), 1)["txOn"], true);

  emulator.withUhfr(0, [](sim::UhfrServer& receiver) { receiver.setTransmitter(2, true); });
  // The same four bars as at the start must come back, so the battery has to be read again after
  // the null.
  EXPECT_TRUE(eventually([&] { return listedChannel(listedDevice(program, id), 2)["batt"] == 4; }));
}

#ifndef _WIN32

// Every loopback address works on Linux: the receiver owns UDP 2202 on its own, as on a stage.
constexpr uint32_t stageAddress = 0x7F00B561;  // 127.0.181.97

TEST(UhfrReceiver, FoundByAddressAndByAScanReadUnpluggedAndBackAndRestoredAsOne) {
  sim::EmulatorThread emulator(oneUhfr(stageAddress, 2202, 2, std::nullopt));
  const std::string host = "127.0.181.97";
  const std::string id = host + ":2202";
  TemporaryFolder folder;
  // Held by pointer so that the program can be closed and started again on the same folder halfway
  // through the test.
  auto program = std::make_unique<TestProgram>(folder.path(), uhfrTimings(),
                                               TestProgramOptions{.uhfrPort = freeUdpPort()});

  // By address: nothing on TCP 2202, a UHF-R on UDP 2202.
  auto reply = add(*program, host);
  // Compares the raw text, so key order and the final newline count too.
  ASSERT_EQ(reply.body, "{\"id\":\"" + id + "\",\"ok\":true}\n");
  ASSERT_TRUE(eventually([&] { return readWhole(listedDevice(*program, id), 2); }))
      << listedDevice(*program, id).dump();
  // The entry holds the host without a port, unlike the id. The explicit array call makes it a
  // list of one rather than a plain string.
  const ordered_json rememberedAsUhfr = ordered_json::array({host + "|Shure|uhf-r"});
  EXPECT_TRUE(eventually([&] { return readConfig(folder.path())["hostsByProtocol"] == rememberedAsUhfr; }));

  // Unplugged and back.
  emulator.setFaults(0, {.refuse = true});
  ASSERT_TRUE(eventually([&] { return listedDevice(*program, id)["online"] == false; }));
  EXPECT_EQ(std::string(listedDevice(*program, id)["error"]).rfind(silenceStart("2202"), 0), 0u);
  emulator.setFaults(0, {});
  ASSERT_TRUE(eventually([&] { return readWhole(listedDevice(*program, id), 2); }))
      << listedDevice(*program, id).dump();

  // Restored as a UHF-R.
  program.reset();
  program = std::make_unique<TestProgram>(folder.path(), uhfrTimings(), TestProgramOptions{.uhfrPort = freeUdpPort()});
  ASSERT_TRUE(eventually([&] { return readWhole(listedDevice(*program, id), 2); }))
      << listedDevice(*program, id).dump();
  // The watch-only refusal shows that the restored entry is again handled as a UHF-R.
  EXPECT_EQ(program->api("/api/apply", ordered_json{{"changes", {changeOf(id, 1, 530000, "")}}}.dump())
                .json()["results"][0]["error"],
            std::string(uhfrWatchOnlyText));

  // By a scan of a typed range, once forgotten.
  EXPECT_EQ(program->api("/api/remove", ordered_json{{"id", id}}.dump()).status, 200);
  // A /30 spans four addresses, here .96 to .99, which include the receiver's .97.
  ASSERT_EQ(program->api("/api/discover", ordered_json{{"range", "127.0.181.96/30"}}.dump()).status, 200);
  ASSERT_TRUE(eventually([&] { return readWhole(listedDevice(*program, id), 2); }, 10s))
      << listedDevice(*program, id).dump();
  // The scan must leave the same single entry as adding by address did.
  EXPECT_TRUE(eventually([&] { return readConfig(folder.path())["hostsByProtocol"] == rememberedAsUhfr; }));
}

#endif

}  // namespace
}  // namespace lintera::testing
