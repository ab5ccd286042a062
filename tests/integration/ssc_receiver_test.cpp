// A Sennheiser EW-DX receiver as the control app sees it through the API: added by
// address, identified and polled, marked silent, changed, and removed.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_ssc.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The 40-byte identity request of add-by-address.
const std::string probe = R"({"device":{"identity":{"product":null}}})";
const std::string identityQuery = R"({"device":{"identity":{"product":null},"name":null}})";

std::string channelQuery(int ch) { return R"({"rx)" + std::to_string(ch) + R"(":{"frequency":null,"name":null}})"; }
std::string meterQuery(int ch) { return R"({"m":{"rx)" + std::to_string(ch) + R"(":{"rssi":null}}})"; }
std::string batteryQuery(int ch) {
  return R"({"mates":{"tx)" + std::to_string(ch) + R"(":{"battery":{"gauge":null,"lifetime":null}}}})";
}

// Three ticks of the test timings and some: an online driver sends meter queries
// every tick and an offline one re-identifies every third, so either breaks the quiet.
constexpr auto pollingQuietWindow = 500ms;

class SscReceiverTest : public ::testing::Test {
 protected:
  explicit SscReceiverTest(DriverTimings timings = fastDriverTimings()) : program(folder.path(), timings) {}

  std::string id() const { return receiver.address(); }

  void add() {
    auto reply = program.api("/api/add", Json{{"host", receiver.address()}}.dump());
    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(reply.body, R"({"id":")" + id() + R"(","ok":true})" "\n");
  }

  // Added, with both channels known and the start-up queries all received.
  void addAndWaitForChannels() {
    ASSERT_NO_FATAL_FAILURE(add());
    ASSERT_TRUE(eventually([&] {
      return channelNumbers() == std::vector{1, 2} && channel(2)["name"] == "VOX 2" &&
             timesReceived(channelQuery(4)) > 0;
    }));
  }

  // The receiver as "/api/devices" lists it; null when it is not listed.
  Json device() { return listedDevice(program, id()); }

  bool isOnline() {
    Json view = device();
    return view.is_object() && view["online"] == true;
  }

  std::vector<int> channelNumbers() {
    std::vector<int> numbers;
    Json view = device();
    if (view.is_object())
      for (const auto& channel : view["channels"]) numbers.push_back(channel["ch"].get<int>());
    return numbers;
  }

  Json channel(int ch) {
    Json view = device();
    if (view.is_object())
      for (const auto& listed : view["channels"])
        if (listed["ch"] == ch) return listed;
    return nullptr;
  }

  size_t timesReceived(const std::string& datagram) const {
    auto received = receiver.received();
    return std::count(received.begin(), received.end(), datagram);
  }

  std::vector<std::string> receivedSince(size_t start) const {
    auto received = receiver.received();
    return {received.begin() + static_cast<std::ptrdiff_t>(std::min(start, received.size())), received.end()};
  }

  bool logged(const std::string& message) {
    auto lines = program.logLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.ends_with(message + "\n"); });
  }

  // Whether the receiver gets no datagram during the whole window.
  bool receiverQuietFor(std::chrono::milliseconds window) const {
    size_t before = receiver.receivedCount();
    std::this_thread::sleep_for(window);
    return receiver.receivedCount() == before;
  }

  TemporaryFolder folder;
  FakeSsc receiver;
  TestProgram program;
};

TEST_F(SscReceiverTest, AddedByAddressShowsIdentityAndOnlyTheChannelsItHas) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  EXPECT_TRUE(logged("Receptor adicionado: Sennheiser " + id()));

  // The probe, then the driver's identity query and channel queries 1 to 4.
  std::vector<std::string> start = {probe, identityQuery, channelQuery(1), channelQuery(2), channelQuery(3),
                                    channelQuery(4)};
  auto received = receiver.received();
  ASSERT_GE(received.size(), start.size());
  EXPECT_EQ(std::vector(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(start.size())), start);

  Json view = device();
  EXPECT_EQ(view["host"], "127.0.0.1");
  EXPECT_EQ(view["port"], receiver.port());
  EXPECT_EQ(view["brand"], "Sennheiser");
  EXPECT_EQ(view["model"], "EW-DX EM 2");
  EXPECT_EQ(view["name"], "PALCO");
  EXPECT_EQ(view["online"], true);
  EXPECT_EQ(view["error"], "");
  EXPECT_EQ(channel(1)["freqKHz"], 548000);
  EXPECT_EQ(channel(1)["name"], "VOX 1");
  EXPECT_EQ(channel(2)["freqKHz"], 600000);

  // Channels 3 and 4 were refused with "not found", so a whole fifth-tick round polls only 1 and 2.
  ASSERT_TRUE(eventually([&] { return timesReceived(channelQuery(2)) >= 2; }));
  EXPECT_EQ(channelNumbers(), (std::vector{1, 2}));
  for (int ch : {3, 4}) {
    EXPECT_EQ(timesReceived(meterQuery(ch)), 0u) << ch;
    EXPECT_EQ(timesReceived(batteryQuery(ch)), 0u) << ch;
  }
}

TEST_F(SscReceiverTest, AddressWhereNothingAnswersIsNotAdded) {
  receiver.setSilent(true);
  auto reply = program.api("/api/add", Json{{"host", "  " + receiver.address() + " "}}.dump());
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.json()["error"],
            "nenhum receptor respondeu em " + receiver.address() + " (Shure: TCP 2202 · Sennheiser: UDP 45)");
  EXPECT_EQ(receiver.received(), std::vector{probe});
  EXPECT_TRUE(device().is_null());
}

TEST_F(SscReceiverTest, MetersAndBatteriesAppear) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  ASSERT_TRUE(eventually([&] { return channel(1)["batt"] == 80 && channel(2)["rssi"] == -71; }));
  EXPECT_GT(timesReceived(meterQuery(1)), 0u);
  EXPECT_GT(timesReceived(batteryQuery(1)), 0u);

  Json on = channel(1);
  EXPECT_EQ(on["rssi"], -62.5);
  EXPECT_EQ(on["battUnit"], "%");
  EXPECT_EQ(on["battMin"], 315);
  EXPECT_EQ(on["txOn"], true);

  // Transmitter 2 is off: its battery is reported as an error, so nothing is shown.
  ASSERT_TRUE(eventually([&] { return timesReceived(batteryQuery(2)) > 0; }));
  Json off = channel(2);
  EXPECT_TRUE(off["batt"].is_null());
  EXPECT_EQ(off["battUnit"], "");
  EXPECT_TRUE(off["battMin"].is_null());
  EXPECT_EQ(off["txOn"], false);

  receiver.setTransmitterOn(2, true);
  ASSERT_TRUE(eventually([&] { return channel(2)["batt"] == 45; }));
  Json switchedOn = channel(2);
  EXPECT_EQ(switchedOn["battUnit"], "%");
  EXPECT_EQ(switchedOn["battMin"], 170);
  EXPECT_EQ(switchedOn["txOn"], true);
}

TEST_F(SscReceiverTest, SilenceMarksItOfflineUntilItAnswersAgain) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  ASSERT_TRUE(eventually([&] { return isOnline(); }));

  receiver.setSilent(true);
  ASSERT_TRUE(eventually([&] { return !isOnline(); }));
  EXPECT_EQ(device()["error"], "sem resposta na porta UDP 45");
  EXPECT_EQ(channelNumbers(), (std::vector{1, 2}));

  // While silent it is identified again, and its channels are no longer metered.
  size_t meters = timesReceived(meterQuery(1)) + timesReceived(meterQuery(2));
  size_t identities = timesReceived(identityQuery);
  ASSERT_TRUE(eventually([&] { return timesReceived(identityQuery) >= identities + 2; }));
  EXPECT_EQ(timesReceived(meterQuery(1)) + timesReceived(meterQuery(2)), meters);

  receiver.setSilent(false);
  ASSERT_TRUE(eventually([&] { return isOnline(); }));
  EXPECT_EQ(device()["error"], "");
}

TEST_F(SscReceiverTest, JunkNeitherChangesNorKeepsItOnline) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  const std::vector<std::pair<FakeSsc::Junk, const char*>> junks = {
      {FakeSsc::Junk::jsonArray, "JSON array"},
      {FakeSsc::Junk::jsonString, "JSON string"},
      {FakeSsc::Junk::oversized, "9000-byte object"},
      {FakeSsc::Junk::notJson, "object with trailing bytes"},
  };
  for (const auto& [junk, description] : junks) {
    SCOPED_TRACE(description);
    ASSERT_TRUE(eventually([&] { return isOnline(); }));
    receiver.setJunk(junk);
    ASSERT_TRUE(eventually([&] { return !isOnline(); }));
    Json view = device();
    EXPECT_EQ(view["error"], "sem resposta na porta UDP 45");
    EXPECT_EQ(view["name"], "PALCO");
    EXPECT_EQ(view["model"], "EW-DX EM 2");
    EXPECT_EQ(channelNumbers(), (std::vector{1, 2}));
    receiver.setJunk(FakeSsc::Junk::none);
  }
}

TEST_F(SscReceiverTest, RemovalEndsAllTraffic) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  ASSERT_FALSE(receiverQuietFor(pollingQuietWindow));

  auto reply = program.api("/api/remove", Json{{"id", id()}}.dump());
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
  EXPECT_TRUE(device().is_null());
  // A datagram already under way may still arrive; after that, nothing more.
  ASSERT_TRUE(eventually([&] { return receiverQuietFor(pollingQuietWindow); }));
  EXPECT_TRUE(receiverQuietFor(2 * pollingQuietWindow));
}

// No poll tick comes during a change: the reply to a channel poll carries the
// channel's current frequency and name, and would settle a pending change before
// the receiver's own answer to it.
DriverTimings withoutPolling() {
  DriverTimings timings = fastDriverTimings();
  timings.ssc.tick = std::chrono::hours(1);
  return timings;
}

struct ChangeCase {
  std::string description;
  int ch;
  int64_t kHz;
  std::string name;
  FakeSsc::FrequencyAnswer frequencyAnswer = FakeSsc::FrequencyAnswer::newValue;
  bool ignoresSets = false;
  std::optional<std::string> nameReplacement = std::nullopt;
  std::vector<std::string> datagrams;  // what the receiver receives for the change
  bool ok = false;
  std::string error = "";  // the result's error or warning; empty when there is none
  int64_t listedKHz = 0;  // the channel as listed afterwards
  std::string listedName;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) { return out << c.description; }

class SscChangeTest : public SscReceiverTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  SscChangeTest() : SscReceiverTest(withoutPolling()) {}
};

TEST_P(SscChangeTest, ResultLogLineAndChannelFollowTheReceiversAnswer) {
  const ChangeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setFrequencyAnswer(c.frequencyAnswer);
  receiver.setIgnoresSets(c.ignoresSets);
  receiver.setNameReplacement(c.nameReplacement);

  size_t start = receiver.receivedCount();
  Json change = {{"id", id()}, {"ch", c.ch}, {"freqKHz", c.kHz}, {"name", c.name}};
  auto reply = program.api("/api/apply", Json{{"changes", Json::array({change})}}.dump());
  ASSERT_EQ(reply.status, 200);

  Json expected = change;
  expected["ok"] = c.ok;
  if (!c.error.empty()) expected["error"] = c.error;
  EXPECT_EQ(reply.json(), (Json{{"results", Json::array({expected})}}));
  EXPECT_EQ(receivedSince(start), c.datagrams);

  char mhz[32];
  std::snprintf(mhz, sizeof mhz, "%.3f", c.kHz / 1000.0);
  std::string description = id() + " canal " + std::to_string(c.ch) + ": " + mhz + " MHz \"" + c.name + "\"";
  EXPECT_TRUE(logged(!c.ok            ? "Recusado  " + description + ": " + c.error
                     : c.error.empty() ? "Enviado   " + description + ", confirmado pelo receptor"
                                       : "Enviado   " + description + ", aviso: " + c.error));

  Json listed = channel(c.ch);
  EXPECT_EQ(listed["freqKHz"], c.listedKHz);
  EXPECT_EQ(listed["name"], c.listedName);
}

const std::string refusedRange = "fora da faixa dele ou fora do passo";

INSTANTIATE_TEST_SUITE_P(
    Frequency, SscChangeTest,
    ::testing::Values(
        ChangeCase{.description = "confirmed, then the name",
                   .ch = 2, .kHz = 606500, .name = "Solo",
                   .datagrams = {R"({"rx2":{"frequency":606500}})", R"({"rx2":{"name":"Solo"}})"},
                   .ok = true, .listedKHz = 606500, .listedName = "Solo"},
        ChangeCase{.description = "off the 25 kHz step",
                   .ch = 2, .kHz = 606510, .name = "Solo",
                   .datagrams = {R"({"rx2":{"frequency":606510}})"},
                   .ok = false,
                   .error = "o receptor recusou 606.510 MHz: " + refusedRange + " (valor não aceito · código 416)",
                   .listedKHz = 600000, .listedName = "VOX 2"},
        ChangeCase{.description = "above the range",
                   .ch = 1, .kHz = 2000000, .name = "Solo",
                   .datagrams = {R"({"rx1":{"frequency":2000000}})"},
                   .ok = false,
                   .error = "o receptor recusou 2000.000 MHz: " + refusedRange + " (valor não aceito · código 416)",
                   .listedKHz = 548000, .listedName = "VOX 1"},
        ChangeCase{.description = "refused without a code",
                   .ch = 2, .kHz = 606500, .name = "Solo",
                   .frequencyAnswer = FakeSsc::FrequencyAnswer::refusalWithoutCode,
                   .datagrams = {R"({"rx2":{"frequency":606500}})"},
                   .ok = false, .error = "o receptor recusou 606.500 MHz: " + refusedRange + " (valor não aceito)",
                   .listedKHz = 600000, .listedName = "VOX 2"},
        ChangeCase{.description = "never answered",
                   .ch = 2, .kHz = 606500, .name = "Solo", .ignoresSets = true,
                   .datagrams = {R"({"rx2":{"frequency":606500}})"},
                   .ok = false, .error = "o receptor não confirmou a mudança",
                   .listedKHz = 600000, .listedName = "VOX 2"},
        ChangeCase{.description = "tuned 25 kHz below",
                   .ch = 2, .kHz = 606500, .name = "Solo",
                   .frequencyAnswer = FakeSsc::FrequencyAnswer::offBy25kHz,
                   .datagrams = {R"({"rx2":{"frequency":606500}})"},
                   .ok = false, .error = "o receptor ficou em 606.475 MHz em vez de 606.500 MHz",
                   .listedKHz = 606475, .listedName = "VOX 2"}));

INSTANTIATE_TEST_SUITE_P(
    Name, SscChangeTest,
    ::testing::Values(
        ChangeCase{.description = "cleaned and cut to eight characters",
                   .ch = 1, .kHz = 0, .name = "Ação Principal",
                   .datagrams = {R"({"rx1":{"name":"Acao Pri"}})"},
                   .ok = true, .listedKHz = 548000, .listedName = "Acao Pri"},
        ChangeCase{.description = "confirmed by whatever name is reported",
                   .ch = 1, .kHz = 0, .name = "Solo", .nameReplacement = "OTHER",
                   .datagrams = {R"({"rx1":{"name":"Solo"}})"},
                   .ok = true, .listedKHz = 548000, .listedName = "OTHER"},
        ChangeCase{.description = "never answered",
                   .ch = 1, .kHz = 0, .name = "Solo", .ignoresSets = true,
                   .datagrams = {R"({"rx1":{"name":"Solo"}})"},
                   .ok = true, .error = "frequência OK, mas o nome não foi aceito: sem confirmação",
                   .listedKHz = 548000, .listedName = "VOX 1"},
        ChangeCase{.description = "nothing left after cleaning",
                   .ch = 1, .kHz = 0, .name = "!!!",
                   .datagrams = {},
                   .ok = true,
                   .error = "frequência OK, mas o nome não foi aceito: nenhum caractere do nome é aceito pelo receptor",
                   .listedKHz = 548000, .listedName = "VOX 1"}));

}  // namespace
}  // namespace lintera::testing
