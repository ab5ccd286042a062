// What happened to each channel, with the emulator's receivers doing what real ones do: each
// event once in the record and on "/api/events", none for a sentinel or for this program's own
// confirmed change, one for a value that wanders on a threshold; the status page's alerts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/fake_shure.h"
#include "support/fake_ssc.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

const sim::ShureServerOptions meteredSoon{.fixedMeterInterval = 50ms};

std::string megahertz(int64_t kHz) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(kHz / 1000),
                static_cast<long long>(kHz % 1000));
  return text;
}

std::ptrdiff_t linesContaining(const std::vector<std::string>& lines, const std::string& part) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::vector<std::string> eventLines(TestProgram& program, const std::string& since = "0") {
  std::vector<std::string> lines;
  auto answer = program.api("/api/events?since=" + since).json();
  for (const auto& event : answer["events"]) lines.push_back(event["line"].get<std::string>());
  return lines;
}

// The status page's alerts of one channel.
ordered_json alertsOf(TestProgram& program, const std::string& id, int ch) {
  ordered_json found = ordered_json::array();
  auto state = program.request("GET", "/estado.json").json();
  for (const auto& alert : state["alertas"])
    if (alert["id"] == id && alert["ch"] == ch) found.push_back(alert);
  return found;
}

// A config.json with RF counted as lost after one second below the floor.
void quickRfLoss(const TemporaryFolder& home) {
  writeFile(home.path() / "QuorvexLintera" / "config.json", R"({"alerts":{"rfLostSeconds":1}})");
}

TEST(ChannelEvents, ShureChannelsTellEachEventOnceAndNoneOfOurOwn) {
  FakeShure receiver(sim::emulatedShure(sim::ShureFamily::ulxd, 4, "Palco"), meteredSoon);
  TemporaryFolder home;
  quickRfLoss(home);
  // Room for this program's own change to be confirmed on a loaded machine.
  DriverTimings timings = fastDriverTimings();
  timings.shure.frequencyConfirmation = 4s;
  timings.shure.nameConfirmation = 3s;
  TestProgram program(home.path(), timings);
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  ASSERT_TRUE(
      eventually([&] { return listedChannel(listedDevice(program, receiver.address()), 4)["name"] == "Mic 4"; }));
  const std::string id = receiver.address();
  auto line = [&](int ch, const std::string& what) {
    return "Shure ULXD4Q \"Palco\" " + id + " canal " + std::to_string(ch) + " \"Mic " + std::to_string(ch) +
           "\": " + what;
  };
  std::vector<std::string> expected;
  auto happens = [&](const std::string& text) {
    expected.push_back(text);
    return eventually([&] { return countOf(logMessages(program), text) == 1; }, 15s);
  };
  // The emulator's fourth transmitter starts on two bars (the first look may come before its name
  // or its minutes have all come in).
  auto startingLow = [&] {
    for (const auto& message : logMessages(program))
      if (message.find(" canal 4") != std::string::npos && message.find(": bateria fraca (2/5") != std::string::npos)
        return message;
    return std::string();
  };
  ASSERT_TRUE(eventually([&] { return !startingLow().empty(); }, 15s))
      << ::testing::PrintToString(logMessages(program));
  expected.push_back(startingLow());

  // Every look after a change made at the front panel sees what came before it on the connection.
  int64_t tunedKHz = listedChannel(listedDevice(program, id), 3)["freqKHz"].get<int64_t>();
  auto retuneThird = [&] {
    int64_t next = tunedKHz + 1000;
    receiver.onServer([&](sim::ShureServer& server) { server.tuneAtFrontPanel(3, next); });
    bool seen = happens(
        line(3, "frequência mudada no receptor: " + megahertz(tunedKHz) + " → " + megahertz(next) + " MHz"));
    tunedKHz = next;
    return seen;
  };

  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(1, false); });
  ASSERT_TRUE(happens(line(1, "transmissor desligado")));
  ASSERT_TRUE(eventually([&] { return alertsOf(program, id, 1).size() == 1; }));
  EXPECT_EQ(alertsOf(program, id, 1)[0]["severity"], "info");
  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(1, true); });
  ASSERT_TRUE(happens(line(1, "transmissor ligado")));
  ASSERT_TRUE(eventually([&] { return alertsOf(program, id, 1).empty(); })) << "an ended condition leaves the page";

  // A battery on the edge of a mark: one event however often it wanders across.
  for (int bars : {3, 2, 3, 2, 3, 2}) {
    SCOPED_TRACE(bars);
    receiver.onServer([&](sim::ShureServer& server) { server.drainBattery(2, bars, 200); });
    ASSERT_TRUE(retuneThird());
  }
  expected.push_back(line(2, "bateria fraca (2/5, 3h20 restantes)"));
  EXPECT_EQ(countOf(logMessages(program), expected.back()), 1) << ::testing::PrintToString(logMessages(program));
  receiver.onServer([](sim::ShureServer& server) { server.drainBattery(2, 1, 15); });
  ASSERT_TRUE(happens(line(2, "bateria crítica (1/5, 0h15 restantes)")));
  auto alerts = program.request("GET", "/estado.json").json()["alertas"];
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts[0]["ch"], 2) << "the most severe first: " << alerts.dump();
  EXPECT_EQ(alerts[0]["severity"], "alert");
  EXPECT_EQ(alerts[0]["line"], expected.back());
  receiver.onServer([](sim::ShureServer& server) { server.drainBattery(2, 5, 480); });
  ASSERT_TRUE(happens(line(2, "bateria normal de novo (5/5, 8h00 restantes)")));
  EXPECT_TRUE(alertsOf(program, id, 2).empty());

  // Switched off, a transmitter's battery reads as sentinels: no battery event.
  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(4, false); });
  ASSERT_TRUE(happens(line(4, "transmissor desligado")));

  // RF below the floor with the transmitter on, then back.
  receiver.onServer([](sim::ShureServer& server) { server.setLevels(1, -101, -30); });
  ASSERT_TRUE(happens(line(1, "RF perdido com o transmissor ligado (-101 dBm)")));
  receiver.onServer([](sim::ShureServer& server) { server.setLevels(1, -50, -20); });
  ASSERT_TRUE(happens(line(1, "RF de volta (-50 dBm)")));

  // This program's own changes, confirmed by the receiver: no event.
  int64_t ours = listedChannel(listedDevice(program, id), 2)["freqKHz"].get<int64_t>() + 500;
  auto results = program.api("/api/apply", ordered_json{{"changes", {changeOf(id, 2, ours, "Coro")}}}.dump()).json();
  ASSERT_EQ(results["results"][0]["ok"], true) << results.dump();
  ASSERT_TRUE(retuneThird());
  ASSERT_TRUE(retuneThird());
  EXPECT_EQ(linesContaining(logMessages(program), "mudad"), 8) << "only the front panel's";

  // The record and "/api/events" tell each event once.
  auto messages = logMessages(program);
  auto events = eventLines(program);
  for (const auto& text : expected) {
    SCOPED_TRACE(text);
    EXPECT_EQ(countOf(messages, text), 1);
    EXPECT_EQ(countOf(events, text), 1);
  }
  EXPECT_EQ(linesContaining(events, " canal "), static_cast<std::ptrdiff_t>(expected.size()))
      << ::testing::PrintToString(events);
  EXPECT_EQ(linesContaining(messages, "bateria"), 4) << "none for the sentinels of a transmitter switched off";
}

TEST(ChannelEvents, EventsAreAskedForSinceATime) {
  FakeShure receiver(sim::emulatedShure(sim::ShureFamily::slxd, 2, "Palco"), meteredSoon);
  TemporaryFolder home;
  TestProgram program(home.path());
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  ASSERT_TRUE(eventually([&] { return listedChannel(listedDevice(program, receiver.address()), 2)["txOn"] == true; }));
  // Seen off by a look (the page marks it), so that switching it on again is an event.
  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(1, false); });
  // Judged once the receiver has been read for a few looks.
  ASSERT_TRUE(eventually([&] { return alertsOf(program, receiver.address(), 1).size() == 1; }, 15s));
  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(1, true); });
  ASSERT_TRUE(eventually([&] {
    return countOf(eventLines(program),
                   "Shure SLXD4D \"Palco\" " + receiver.address() + " canal 1 \"Mic 1\": transmissor ligado") == 1;
  }));
  auto events = program.api("/api/events?since=0").json()["events"];
  auto first = events[events.size() - 1];
  EXPECT_EQ(first["id"], receiver.address());
  EXPECT_EQ(first["ch"], 1);
  EXPECT_EQ(first["text"], "transmissor ligado");
  receiver.onServer([](sim::ShureServer& server) { server.switchTransmitter(2, false); });
  ASSERT_TRUE(eventually([&] { return eventLines(program).size() == events.size() + 1; }));
  auto later = eventLines(program, std::to_string(first["at"].get<int64_t>()));
  ASSERT_EQ(later.size(), 1u) << ::testing::PrintToString(later);
  EXPECT_NE(later[0].find("canal 2"), std::string::npos) << later[0];

  struct Case {
    const char* what;
    std::string target;
    Headers headers;
    int status;
  };
  const Case cases[] = {
      {"without the pairing code", "/api/events?since=0", {}, 401},
      {"a since that is no number", "/api/events?since=ontem", {{"X-Lintera-Code", program.code()}}, 400},
      {"a negative since", "/api/events?since=-5", {{"X-Lintera-Code", program.code()}}, 400},
      {"no since: the last hour", "/api/events", {{"X-Lintera-Code", program.code()}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = program.request("GET", c.target, "", c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_FALSE(reply.header("Access-Control-Allow-Origin").empty()) << "CORS as every API answer";
  }
}

TEST(ChannelEvents, EwDxTransmitterBatteryAndItsOwnWarnings) {
  FakeSsc receiver;
  TemporaryFolder home;
  TestProgram program(home.path());
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  ASSERT_TRUE(eventually([&] { return listedChannel(listedDevice(program, receiver.address()), 1)["batt"] == 80; }));
  receiver.setBattery(1, 15, 40);
  // Judged once the receiver has been read for a few looks.
  ASSERT_TRUE(eventually(
      [&] {
        return linesContaining(logMessages(program), "canal 1 \"VOX 1\": bateria crítica (15%, 0h40 restantes)") == 1;
      },
      15s))
      << ::testing::PrintToString(logMessages(program));
  ASSERT_TRUE(eventually([&] {
    return linesContaining(logMessages(program), "canal 1 \"VOX 1\": aviso do receptor: bateria fraca") == 1;
  })) << ::testing::PrintToString(logMessages(program));
  receiver.setTransmitterOn(1, false);
  ASSERT_TRUE(eventually(
      [&] { return linesContaining(logMessages(program), "canal 1 \"VOX 1\": transmissor desligado") == 1; }));
  ASSERT_TRUE(eventually(
      [&] { return linesContaining(logMessages(program), "aviso do receptor encerrado: bateria fraca") == 1; }));
  receiver.setTransmitterOn(2, true);
  ASSERT_TRUE(
      eventually([&] { return linesContaining(logMessages(program), "canal 2 \"VOX 2\": transmissor ligado") == 1; }));
  // The critical battery, and the receiver's own warning coming and going.
  EXPECT_EQ(linesContaining(logMessages(program), "bateria"), 3) << ::testing::PrintToString(logMessages(program));
}

// At the receiver's own pace (a transmitter's battery asked every few seconds), a transmitter on
// since before the program started is read with the first answers: no event tells it as switched on.
TEST(ChannelEvents, EwDxTransmitterOnFromTheStartIsNoEvent) {
  FakeSsc receiver;
  TemporaryFolder home;
  DriverTimings timings = fastDriverTimings();
  timings.ssc = SscTiming{};
  TestProgram program(home.path(), timings);
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  ASSERT_TRUE(
      eventually([&] { return listedChannel(listedDevice(program, receiver.address()), 1)["batt"] == 80; }, 15s));
  receiver.setTransmitterOn(2, true);
  // Told once the channels are judged and the second transmitter's battery has been asked again.
  ASSERT_TRUE(eventually(
      [&] { return linesContaining(logMessages(program), "canal 2 \"VOX 2\": transmissor ligado") == 1; }, 20s))
      << ::testing::PrintToString(logMessages(program));
  EXPECT_EQ(linesContaining(logMessages(program), "canal 1 \"VOX 1\": transmissor ligado"), 0)
      << ::testing::PrintToString(logMessages(program));
}

}  // namespace
}  // namespace lintera::testing
