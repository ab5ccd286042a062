// A Sennheiser EW-DX receiver as the control app sees it through the API: added by
// address, identified and polled, marked silent, changed, and removed.

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/units.h"
#include "protocol/probes.h"
#include "support/case_names.h"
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
  return R"({"mates":{"tx)" + std::to_string(ch) + R"(":{"battery":{"gauge":null,"lifetime":null},"warnings":null}}})";
}

const std::string legacyModeHint = "EW-DX com firmware 4 ou mais novo: ative o Legacy Mode no WSM";
const std::string silence = "sem resposta na porta UDP 45 · " + legacyModeHint;

// Three ticks of the test timings and some: an online driver sends meter queries
// every tick and an offline one re-identifies every third, so either breaks the quiet.
constexpr auto pollingQuietWindow = 500ms;

class SscReceiverTest : public ::testing::Test {
 protected:
  explicit SscReceiverTest(DriverTimings timings = fastDriverTimings()) : program(folder.path(), timings) {}

  std::string id() const { return receiver.address(); }

  void add() {
    auto reply = testing::add(program, receiver.address());
    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(reply.body, R"({"id":")" + id() +
                              R"(","ok":true})"
                              "\n");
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

  std::vector<int> channelNumbers() { return listedChannelNumbers(device()); }

  Json channel(int ch) { return listedChannel(device(), ch); }

  size_t timesReceived(const std::string& datagram) const { return countOf(receiver.received(), datagram); }

  std::vector<std::string> receivedSince(size_t start) const {
    auto received = receiver.received();
    return {received.begin() + static_cast<std::ptrdiff_t>(std::min(start, received.size())), received.end()};
  }

  bool logged(const std::string& message) { return countOf(logMessages(program), message) > 0; }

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
  std::vector<std::string> start = {probe,           identityQuery,   channelQuery(1),
                                    channelQuery(2), channelQuery(3), channelQuery(4)};
  auto received = receiver.received();
  ASSERT_GE(received.size(), start.size());
  EXPECT_EQ(std::vector(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(start.size())), start);

  Json view = device();
  EXPECT_EQ(view["host"], "127.0.0.1");
  EXPECT_EQ(view["port"], receiver.port());
  EXPECT_EQ(view["brand"], "Sennheiser");
  EXPECT_EQ(view["model"], "EWDX2CHD");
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
  auto reply = testing::add(program, "  " + receiver.address() + " ");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.json()["error"], "nenhum receptor respondeu em " + receiver.address() +
                                       " (Shure: TCP 2202 · Sennheiser: UDP 45) · " + legacyModeHint);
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

  // Heard before: it says since when it is silent, not which setting to check.
  receiver.setSilent(true);
  ASSERT_TRUE(eventually([&] { return !isOnline(); }));
  EXPECT_EQ(device()["error"], silentSince(device()["lastSeen"].get<int64_t>()));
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

// The computer's clock is set back or forward an hour (time sync on a laptop): the time
// stamps follow it, and nothing else changes.
TEST(SscWallClock, AnHourBackOrForwardChangesNoState) {
  TemporaryFolder folder;
  FakeSsc receiver;
  auto offsetMs = std::make_shared<std::atomic<int64_t>>(0);
  DriverTimings timings = fastDriverTimings();
  timings.ssc.wallClock = [offsetMs] { return nowMs() + offsetMs->load(); };
  TestProgram program(folder.path(), timings);
  ASSERT_EQ(testing::add(program, receiver.address()).status, 200);
  auto listed = [&] { return listedDevice(program, receiver.address()); };
  ASSERT_TRUE(eventually([&] { return listedChannelNumbers(listed()) == std::vector{1, 2}; }));

  constexpr int64_t hourMs = 3'600'000;
  for (int64_t offset : {hourMs, -hourMs, int64_t{0}}) {
    SCOPED_TRACE(offset);
    int64_t before = nowMs() + offset;
    offsetMs->store(offset);
    // Some ticks later, with the stamps of the new clock.
    ASSERT_TRUE(eventually([&] { return listed()["lastSeen"].get<int64_t>() >= before; }));
    size_t queries = receiver.receivedCount();
    ASSERT_TRUE(eventually([&] { return receiver.receivedCount() >= queries + 20; }));
    Json view = listed();
    EXPECT_EQ(view["online"], true);
    EXPECT_EQ(view["error"], "");
    EXPECT_EQ(listedChannelNumbers(view), (std::vector{1, 2}));
    EXPECT_GE(listedChannel(view, 1)["updated"].get<int64_t>(), before);
    Json change = {{"id", receiver.address()}, {"ch", 1}, {"freqKHz", 520000 + offset / hourMs * 25}, {"name", "Solo"}};
    auto reply = program.api("/api/apply", Json{{"changes", Json::array({change})}}.dump());
    EXPECT_EQ(reply.json()["results"][0]["error"], nullptr) << reply.body;
  }
}

// Remembered from an earlier run, it never answers (an EW-DX on firmware 4 without Legacy
// Mode, say): after the silence limit its error says what to check.
TEST(SscSilentReceiver, NeverHeardFromShowsTheLegacyModeHint) {
  TemporaryFolder folder;
  FakeSsc receiver;
  receiver.setSilent(true);
  writeFile(folder.path() / "QuorvexLintera" / "config.json",
            Json{{"code", "135790"}, {"port", 0}, {"hosts", {receiver.address() + "|Sennheiser"}}}.dump());
  TestProgram program(folder.path());
  ASSERT_TRUE(eventually([&] { return listedDevice(program, receiver.address())["error"] == silence; }))
      << listedDevice(program, receiver.address()).dump();
  EXPECT_EQ(listedDevice(program, receiver.address())["online"], false);
  EXPECT_GT(receiver.receivedCount(), 0u);

  receiver.setSilent(false);
  ASSERT_TRUE(eventually([&] { return listedDevice(program, receiver.address())["online"] == true; }));
  EXPECT_EQ(listedDevice(program, receiver.address())["error"], "");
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
    EXPECT_EQ(view["error"], silentSince(view["lastSeen"].get<int64_t>()));
    EXPECT_EQ(view["name"], "PALCO");
    EXPECT_EQ(view["model"], "EWDX2CHD");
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

struct ChangeCase {
  std::string description;
  int ch;
  int64_t kHz;
  std::string name;
  sim::SscFrequencyAnswer frequencyAnswer = sim::SscFrequencyAnswer::tune;
  bool ignoresSets = false;
  std::optional<std::string> nameReplacement = std::nullopt;
  bool echoesXid = true;
  std::vector<std::string> datagrams;  // the set messages the receiver receives for the change
  bool ok = false;
  std::string error = "";  // the result's error or warning; empty when there is none
  int64_t listedKHz = 0;   // the channel as listed afterwards
  std::string listedName;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) { return out << c.description; }

class SscChangeTest : public SscReceiverTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  // Set messages only: every query and subscription asks with null somewhere.
  std::vector<std::string> setsReceivedSince(size_t start) const {
    std::vector<std::string> sets;
    for (const auto& datagram : receivedSince(start))
      if (datagram.find("null") == std::string::npos) sets.push_back(datagram);
    return sets;
  }
};

TEST_P(SscChangeTest, ResultLogLineAndChannelFollowTheReceiversAnswer) {
  const ChangeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setFrequencyAnswer(c.frequencyAnswer);
  receiver.setIgnoresSets(c.ignoresSets);
  receiver.setNameReplacement(c.nameReplacement);
  receiver.setEchoesXid(c.echoesXid);

  size_t start = receiver.receivedCount();
  Json change = {{"id", id()}, {"ch", c.ch}, {"freqKHz", c.kHz}, {"name", c.name}};
  auto reply = program.api("/api/apply", Json{{"changes", Json::array({change})}}.dump());
  ASSERT_EQ(reply.status, 200);

  Json expected = change;
  expected["ok"] = c.ok;
  if (!c.error.empty()) expected["error"] = c.error;
  EXPECT_EQ(reply.json(), (Json{{"results", Json::array({expected})}}));
  EXPECT_EQ(setsReceivedSince(start), c.datagrams);

  // A name-only change has no frequency in the line.
  std::string description = listedLabel(program, id()) + " canal " + std::to_string(c.ch) + ": " +
                            (c.kHz > 0 ? megahertz(c.kHz) + " MHz " : "") + "\"" + c.name + "\"";
  EXPECT_TRUE(logged(!c.ok             ? "Recusado  " + description + ": " + c.error
                     : c.error.empty() ? "Enviado   " + description + ", confirmado pelo receptor"
                                       : "Enviado   " + description + ", aviso: " + c.error));

  Json listed = channel(c.ch);
  EXPECT_EQ(listed["freqKHz"], c.listedKHz);
  EXPECT_EQ(listed["name"], c.listedName);
}

// A receiver that answers late, as one on a busy network does: long enough for the
// answer to a channel query to be still on its way when a change goes out.
constexpr auto latency = 200ms;

DriverTimings patientTimings() {
  DriverTimings timings = fastDriverTimings();
  timings.ssc.confirmation = 3s;
  // Renewed every half second, so a lapsed subscription would show within a test.
  timings.ssc.meterSubscriptionLifetime = 1s;
  return timings;
}

class SscLateReceiverTest : public SscReceiverTest {
 protected:
  explicit SscLateReceiverTest(DriverTimings timings = patientTimings()) : SscReceiverTest(timings) {}

  Json applyOne(int ch, int64_t kHz, const std::string& name) {
    Json change = {{"id", id()}, {"ch", ch}, {"freqKHz", kHz}, {"name", name}};
    auto reply = program.api("/api/apply", Json{{"changes", Json::array({change})}}.dump());
    EXPECT_EQ(reply.status, 200);
    auto results = reply.json()["results"];
    return results.is_array() && results.size() == 1 ? results[0] : Json(nullptr);
  }

  // Waits for the next channel query of the poll; its answer is then on its way.
  void awaitChannelQuery(int ch) {
    size_t before = timesReceived(channelQuery(ch));
    ASSERT_TRUE(eventually([&] { return timesReceived(channelQuery(ch)) > before; }));
  }
};

TEST_F(SscLateReceiverTest, ChangeSentRightAfterAChannelQueryIsConfirmed) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setLatency(latency);
  for (bool echoesXid : {true, false}) {
    SCOPED_TRACE(echoesXid ? "with the transaction id echoed" : "without it");
    receiver.setEchoesXid(echoesXid);
    for (int64_t kHz : {606500, 606525}) {
      ASSERT_NO_FATAL_FAILURE(awaitChannelQuery(2));
      EXPECT_EQ(applyOne(2, kHz, "Solo")["error"], nullptr);
      EXPECT_EQ(channel(2)["freqKHz"], kHz);
    }
  }
}

TEST_F(SscLateReceiverTest, MetersRefusedToAGetComeBySubscriptionAndRefuseNoChange) {
  receiver.setMetersBySubscriptionOnly(true);
  receiver.setLatency(latency);
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  // Sent while the refusals of the first meter queries are on their way.
  Json result = applyOne(1, 520000, "Solo");
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["error"], nullptr) << result.dump();
  ASSERT_TRUE(eventually([&] { return channel(1)["rssi"] == -62.5 && channel(2)["rssi"] == -71; }));
  EXPECT_TRUE(isOnline());
  EXPECT_EQ(device()["error"], "");

  // A refused meter is no longer asked for; its subscription is renewed before its lifetime
  // ends, so later levels still arrive.
  size_t gets = timesReceived(meterQuery(1));
  // One subscription covers both channels, at most one level a tick.
  auto subscription =
      R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":1,"min":100},"m":{"rx1":{"rssi":null},"rx2":{"rssi":null}}}]}}})";
  size_t subscriptions = timesReceived(subscription);
  ASSERT_TRUE(eventually([&] { return timesReceived(subscription) >= subscriptions + 3; }));
  receiver.setRssi(1, -40);
  EXPECT_TRUE(eventually([&] { return channel(1)["rssi"] == -40; }));
  EXPECT_EQ(timesReceived(meterQuery(1)), gets);
  EXPECT_EQ(applyOne(2, 606500, "Baixo")["error"], nullptr);
}

// A change refused after its limit, then a change the receiver takes, of the same channel,
// from a receiver that does not echo the transaction id: the late refusal is the first one's.
DriverTimings oneSecondConfirmation() {
  DriverTimings timings = fastDriverTimings();
  timings.ssc.confirmation = 1s;
  // Answers that late are no silence.
  timings.ssc.silenceLimit = 3s;
  return timings;
}

class SscLateAnswerTest : public SscLateReceiverTest {
 protected:
  SscLateAnswerTest() : SscLateReceiverTest(oneSecondConfirmation()) {}
};

TEST_F(SscLateAnswerTest, ARefusalAfterItsLimitSettlesNoLaterChange) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setEchoesXid(false);
  // Between one and two limits late: it arrives while the next change waits, and the answers
  // after it wait behind it.
  receiver.setSlowSets(1, 1500ms);
  EXPECT_EQ(applyOne(2, 606510, "Solo")["error"], "o receptor não confirmou a mudança");
  receiver.setSlowSets(0, 0ms);
  Json result = applyOne(2, 606500, "Solo");
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["error"], nullptr) << result.dump();
  EXPECT_EQ(channel(2)["freqKHz"], 606500);
  EXPECT_EQ(channel(2)["name"], "Solo");
}

// Two changes of one channel at once (two tabs, or the control app sending again after its HTTP
// time-out): the receiver refuses the first and takes the second. With or without the transaction
// id echoed, each is reported as the receiver answered it.
TEST_F(SscLateReceiverTest, TwoChangesOfOneChannelAtOnceAreEachReportedAsAnswered) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setLatency(latency);
  for (bool echoesXid : {true, false}) {
    SCOPED_TRACE(echoesXid ? "with the transaction id echoed" : "without it");
    receiver.setEchoesXid(echoesXid);
    int64_t taken = echoesXid ? 606500 : 606525;
    auto sentOff = [&] {
      auto received = receiver.received();
      return std::count_if(received.begin(), received.end(),
                           [](const std::string& datagram) { return datagram.find("606510") != std::string::npos; });
    };
    auto offBefore = sentOff();
    Json refused;
    // Off the 25 kHz step: refused.
    std::thread first([&] { refused = applyOne(2, 606510, "Solo"); });
    // The second leaves while the first's refusal is on its way.
    bool firstSent = eventually([&] { return sentOff() > offBefore; });
    Json applied = applyOne(2, taken, "Solo");
    first.join();
    ASSERT_TRUE(firstSent);
    EXPECT_EQ(refused["ok"], false) << refused.dump();
    EXPECT_EQ(refused["error"],
              "o receptor recusou 606.510 MHz: fora da faixa dele ou fora do passo (valor não aceito · código 406)");
    EXPECT_EQ(applied["ok"], true) << applied.dump();
    EXPECT_EQ(applied["error"], nullptr) << applied.dump();
    EXPECT_EQ(channel(2)["freqKHz"], taken);
  }
}

// The receiver ends its subscriptions (310) just as a change goes out: the change is still
// confirmed, and the levels, which come only by subscription, keep coming.
TEST_F(SscLateReceiverTest, ASubscriptionEndingWhileAChangeWaitsRefusesNothing) {
  receiver.setMetersBySubscriptionOnly(true);
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  ASSERT_TRUE(eventually([&] { return channel(1)["rssi"] == -62.5; }));
  for (bool echoesXid : {true, false}) {
    SCOPED_TRACE(echoesXid ? "with the transaction id echoed" : "without it");
    receiver.setEchoesXid(echoesXid);
    // The end leaves first and arrives while the change waits for its answer.
    receiver.setLatency(latency);
    receiver.endSubscriptions();
    Json result = applyOne(1, echoesXid ? 520000 : 520025, "Solo");
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["error"], nullptr) << result.dump();
    EXPECT_TRUE(isOnline());
    EXPECT_EQ(device()["error"], "");
    receiver.setLatency(0ms);
    double level = echoesXid ? -40 : -45;
    receiver.setRssi(1, level);
    EXPECT_TRUE(eventually([&] { return channel(1)["rssi"] == level; }));
  }
}

// Changes at every moment of the poll cycle, one after another, against a receiver that
// answers late: each is confirmed, none settled by the answer to a poll sent before it.
class SscChangesAgainstThePolls : public SscLateReceiverTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SscChangesAgainstThePolls, AreAllConfirmed) {
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels());
  receiver.setEchoesXid(GetParam());
  receiver.setLatency(20ms);
  std::mt19937 random(20261215);
  const int changes = 40;
  for (int i = 0; i < changes; ++i) {
    int ch = 1 + i % 2;
    // Half just after the channel's poll, half at a random moment of the cycle.
    if (i % 4 < 2)
      ASSERT_NO_FATAL_FAILURE(awaitChannelQuery(ch));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 500)(random)));
    int64_t kHz = 500000 + 25 * std::uniform_int_distribution(0, 2000)(random);
    std::string name = "N" + std::to_string(i);
    Json result = applyOne(ch, kHz, name);
    SCOPED_TRACE("change " + std::to_string(i) + ": " + result.dump());
    ASSERT_EQ(result["ok"], true);
    ASSERT_EQ(result["error"], nullptr);
    Json listed = channel(ch);
    ASSERT_EQ(listed["freqKHz"], kHz);
    ASSERT_EQ(listed["name"], name);
  }
}

INSTANTIATE_TEST_SUITE_P(Xid, SscChangesAgainstThePolls, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "echoed" : "notEchoed"; });

const std::string refusedRange = "fora da faixa dele ou fora do passo";

INSTANTIATE_TEST_SUITE_P(
    Frequency, SscChangeTest,
    ::testing::Values(
        ChangeCase{.description = "confirmed, then the name",
                   .ch = 2,
                   .kHz = 606500,
                   .name = "Solo",
                   .datagrams = {R"({"osc":{"xid":1},"rx2":{"frequency":606500}})",
                                 R"({"osc":{"xid":2},"rx2":{"name":"Solo"}})"},
                   .ok = true,
                   .listedKHz = 606500,
                   .listedName = "Solo"},
        ChangeCase{.description = "off the 25 kHz step",
                   .ch = 2,
                   .kHz = 606510,
                   .name = "Solo",
                   .datagrams = {R"({"osc":{"xid":1},"rx2":{"frequency":606510}})"},
                   .ok = false,
                   .error = "o receptor recusou 606.510 MHz: " + refusedRange + " (valor não aceito · código 406)",
                   .listedKHz = 600000,
                   .listedName = "VOX 2"},
        ChangeCase{.description = "above the range",
                   .ch = 1,
                   .kHz = 2000000,
                   .name = "Solo",
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"frequency":2000000}})"},
                   .ok = false,
                   .error = "o receptor recusou 2000.000 MHz: " + refusedRange + " (valor não aceito · código 406)",
                   .listedKHz = 548000,
                   .listedName = "VOX 1"},
        ChangeCase{.description = "refused without a code",
                   .ch = 2,
                   .kHz = 606500,
                   .name = "Solo",
                   .frequencyAnswer = sim::SscFrequencyAnswer::refuseWithoutCode,
                   .datagrams = {R"({"osc":{"xid":1},"rx2":{"frequency":606500}})"},
                   .ok = false,
                   .error = "o receptor recusou 606.500 MHz: " + refusedRange + " (valor não aceito)",
                   .listedKHz = 600000,
                   .listedName = "VOX 2"},
        ChangeCase{.description = "never answered",
                   .ch = 2,
                   .kHz = 606500,
                   .name = "Solo",
                   .ignoresSets = true,
                   .datagrams = {R"({"osc":{"xid":1},"rx2":{"frequency":606500}})"},
                   .ok = false,
                   .error = "o receptor não confirmou a mudança",
                   .listedKHz = 600000,
                   .listedName = "VOX 2"},
        ChangeCase{.description = "tuned 25 kHz below",
                   .ch = 2,
                   .kHz = 606500,
                   .name = "Solo",
                   .frequencyAnswer = sim::SscFrequencyAnswer::tuneOneStepBelow,
                   .datagrams = {R"({"osc":{"xid":1},"rx2":{"frequency":606500}})"},
                   .ok = false,
                   .error = "o receptor ficou em 606.475 MHz em vez de 606.500 MHz",
                   .listedKHz = 606475,
                   .listedName = "VOX 2"},
        ChangeCase{.description = "tuned 25 kHz below, told without a transaction id",
                   .ch = 2,
                   .kHz = 606500,
                   .name = "Solo",
                   .frequencyAnswer = sim::SscFrequencyAnswer::tuneOneStepBelow,
                   .echoesXid = false,
                   .datagrams = {R"({"osc":{"xid":1},"rx2":{"frequency":606500}})"},
                   .ok = false,
                   .error = "o receptor ficou em 606.475 MHz em vez de 606.500 MHz",
                   .listedKHz = 606475,
                   .listedName = "VOX 2"},
        ChangeCase{.description = "confirmed without a transaction id",
                   .ch = 1,
                   .kHz = 520000,
                   .name = "Solo",
                   .echoesXid = false,
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"frequency":520000}})",
                                 R"({"osc":{"xid":2},"rx1":{"name":"Solo"}})"},
                   .ok = true,
                   .listedKHz = 520000,
                   .listedName = "Solo"}),
    byDescription);

INSTANTIATE_TEST_SUITE_P(
    Name, SscChangeTest,
    ::testing::Values(
        ChangeCase{.description = "cleaned and cut to eight characters",
                   .ch = 1,
                   .kHz = 0,
                   .name = "Ação Principal",
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"name":"Acao Pri"}})"},
                   .ok = true,
                   .listedKHz = 548000,
                   .listedName = "Acao Pri"},
        ChangeCase{.description = "confirmed by whatever name is reported",
                   .ch = 1,
                   .kHz = 0,
                   .name = "Solo",
                   .nameReplacement = "OTHER",
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"name":"Solo"}})"},
                   .ok = true,
                   .listedKHz = 548000,
                   .listedName = "OTHER"},
        ChangeCase{.description = "confirmed by another name that it reports without a transaction id",
                   .ch = 1,
                   .kHz = 0,
                   .name = "Solo",
                   .nameReplacement = "OTHER",
                   .echoesXid = false,
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"name":"Solo"}})"},
                   .ok = true,
                   .listedKHz = 548000,
                   .listedName = "OTHER"},
        ChangeCase{.description = "an empty name reported without a transaction id is no confirmation",
                   .ch = 1,
                   .kHz = 0,
                   .name = "Solo",
                   .nameReplacement = "",
                   .echoesXid = false,
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"name":"Solo"}})"},
                   .ok = true,
                   .error = "frequência OK, mas o nome não foi aceito: sem confirmação",
                   .listedKHz = 548000,
                   .listedName = ""},
        ChangeCase{.description = "the old name reported again without a transaction id is no confirmation",
                   .ch = 1,
                   .kHz = 0,
                   .name = "Solo",
                   .nameReplacement = "VOX 1",
                   .echoesXid = false,
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"name":"Solo"}})"},
                   .ok = true,
                   .error = "frequência OK, mas o nome não foi aceito: sem confirmação",
                   .listedKHz = 548000,
                   .listedName = "VOX 1"},
        ChangeCase{.description = "never answered",
                   .ch = 1,
                   .kHz = 0,
                   .name = "Solo",
                   .ignoresSets = true,
                   .datagrams = {R"({"osc":{"xid":1},"rx1":{"name":"Solo"}})"},
                   .ok = true,
                   .error = "frequência OK, mas o nome não foi aceito: sem confirmação",
                   .listedKHz = 548000,
                   .listedName = "VOX 1"},
        ChangeCase{.description = "nothing left after cleaning",
                   .ch = 1,
                   .kHz = 0,
                   .name = "!!!",
                   .datagrams = {},
                   .ok = true,
                   .error = "frequência OK, mas o nome não foi aceito: nenhum caractere do nome é aceito pelo receptor",
                   .listedKHz = 548000,
                   .listedName = "VOX 1"}),
    byDescription);

}  // namespace
}  // namespace lintera::testing
