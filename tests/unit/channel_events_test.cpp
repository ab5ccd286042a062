// What happened to a channel, read from one look a second at what its receiver reports.

#include <gtest/gtest.h>

#include "registry/channel_events.h"
#include "registry/channel_journal.h"
#include "registry/level_history.h"
#include "registry/own_changes.h"

namespace lintera {
namespace {

// The healthy channel that the other helpers start from: transmitter on, strong RF, no warnings
// set. Without bars the unit is empty too, which stands for a battery that gives no reading; the
// minutes are set independently of the bars.
Channel on(std::optional<int64_t> bars, std::optional<int64_t> minutes = std::nullopt) {
  Channel channel;
  channel.Ch = 2;
  channel.Name = "Voz 1";
  channel.FreqKHz = 500125;
  channel.TxOn = true;
  channel.Batt = bars;
  channel.BattUnit = bars ? "bars" : "";
  channel.BattMin = minutes;
  channel.RSSI = -60;
  return channel;
}

// The same gauge number means something else under this unit: 5 is a full battery in bars, but far
// below the critical mark in percent.
Channel percent(int64_t gauge) {
  Channel channel = on(gauge);
  channel.BattUnit = "%";
  return channel;
}

// The RF is far below the floor as well, so a test using this also shows that missing RF is not
// reported while the transmitter is off.
Channel off() {
  Channel channel = on(std::nullopt);
  channel.TxOn = false;
  channel.RSSI = -110;
  return channel;
}

// Five bars keep battery events out of the RF cases, and end a battery condition left by an
// earlier step.
Channel withRf(double dbm) {
  Channel channel = on(5);
  channel.RSSI = dbm;
  return channel;
}

Channel tunedTo(int64_t kHz, const std::string& name = "Voz 1") {
  Channel channel = on(5);
  channel.FreqKHz = kHz;
  channel.Name = name;
  return channel;
}

Channel warning(std::vector<std::string> codes) {
  Channel channel = on(5);
  channel.Warnings = std::move(codes);
  return channel;
}

// The result depends on the state before as well as on the reading, so a value that wanders around
// a mark does not flip the state each second.
TEST(ChannelEvents, BatteryStateEasesOnlyOnceClearOfTheMark) {
  struct Case {
    const char* what;
    Channel channel;
    BatteryState before;
    BatteryState expected;
  };
  // Three bars show the gap between entering and leaving: low begins at two bars but ends only at
  // four. In percent it begins at 30, still holds at 34 and is over at 36. Gauge and minutes are
  // both judged and the worse one counts, so five bars with 15 minutes left are critical.
  const Case cases[] = {
      {"five bars", on(5), BatteryState::normal, BatteryState::normal},
      {"two bars: low", on(2), BatteryState::normal, BatteryState::low},
      {"one bar: critical", on(1), BatteryState::normal, BatteryState::critical},
      {"no bar: critical", on(0), BatteryState::normal, BatteryState::critical},
      {"three bars after low: still low", on(3), BatteryState::low, BatteryState::low},
      {"four bars after low: normal", on(4), BatteryState::low, BatteryState::normal},
      {"two bars after critical: still critical", on(2), BatteryState::critical, BatteryState::critical},
      {"three bars after critical: low", on(3), BatteryState::critical, BatteryState::low},
      {"30 %: low", percent(30), BatteryState::normal, BatteryState::low},
      {"34 % after low: still low", percent(34), BatteryState::low, BatteryState::low},
      {"36 % after low: normal", percent(36), BatteryState::low, BatteryState::normal},
      {"15 %: critical", percent(15), BatteryState::normal, BatteryState::critical},
      {"full bars but 15 minutes: critical", on(5, 15), BatteryState::normal, BatteryState::critical},
      {"65 minutes after low: still low", on(5, 65), BatteryState::low, BatteryState::low},
      {"71 minutes after low: normal", on(5, 71), BatteryState::low, BatteryState::normal},
      {"sentinels read as no reading: never low", on(std::nullopt), BatteryState::normal, BatteryState::normal},
      {"a transmitter that is off: never low", off(), BatteryState::critical, BatteryState::normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(batteryState(c.channel, c.before, AlertThresholds{}), c.expected);
  }
}

// One look at the channel. ownChange marks a look at which a difference in frequency or name comes
// from this program and is not to be reported.
struct Step {
  int64_t atSeconds;
  Channel channel;
  bool ownChange = false;
};

// Plays the steps in order and puts the second in front of each text, so the expected lists check
// when an event came as well as what it said. The caller owns seen, and a later call with the same
// object carries on from where the last one stopped.
std::vector<std::string> eventsOf(const std::vector<Step>& steps, SeenChannel& seen) {
  std::vector<std::string> events;
  for (const auto& step : steps)
    for (auto& text : channelChanges(seen, step.channel, step.ownChange, step.atSeconds * 1000, AlertThresholds{}))
      events.push_back(std::to_string(step.atSeconds) + " " + text);
  return events;
}

TEST(ChannelEvents, EachEventOnceHoweverTheValueWanders) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> expected;
  };
  // In the long RF case the level falls at second 1 and is reported at second 4, after three
  // seconds below the floor. The -88 at second 5 is not clear enough to end it, so the -93 after
  // it starts nothing new; only -80 does. In the case of this program's own change, second 2 is
  // silent without the flag because second 1 had already stored the new values.
  const std::vector<Case> cases = {
      {"transmitter off and on",
       {{0, on(5)}, {1, off()}, {2, off()}, {3, on(5)}},
       {"1 transmissor desligado", "3 transmissor ligado"}},
      {"first seen off: no event", {{0, off()}, {1, off()}}, {}},
      {"bars wander on the low mark",
       {{0, on(3)}, {1, on(2)}, {2, on(3)}, {3, on(2)}, {4, on(3)}, {5, on(2)}},
       {"1 bateria fraca (2/5)"}},
      {"percent wanders on the low mark",
       {{0, percent(31)}, {1, percent(30)}, {2, percent(32)}, {3, percent(29)}, {4, percent(33)}},
       {"1 bateria fraca (30%)"}},
      {"low, then critical, then a fresh battery after switching off",
       {{0, on(3)}, {1, on(2)}, {2, on(1)}, {3, off()}, {4, on(5)}},
       {"1 bateria fraca (2/5)", "2 bateria crítica (1/5)", "3 transmissor desligado", "4 transmissor ligado"}},
      {"minutes run out",
       {{0, on(5, 90)}, {1, on(5, 59)}, {2, on(5, 20)}},
       {"1 bateria fraca (5/5, 0h59 restantes)", "2 bateria crítica (5/5, 0h20 restantes)"}},
      {"first seen critical", {{0, on(1)}}, {"0 bateria crítica (1/5)"}},
      {"sentinels while on: nothing", {{0, on(5)}, {1, on(std::nullopt)}, {2, on(std::nullopt)}, {3, on(5)}}, {}},
      {"RF below the floor for three seconds, back only clear of it",
       {{0, withRf(-60)},
        {1, withRf(-95)},
        {2, withRf(-96)},
        {3, withRf(-95)},
        {4, withRf(-97)},
        {5, withRf(-88)},
        {6, withRf(-93)},
        {7, withRf(-80)}},
       {"4 RF perdido com o transmissor ligado (-97 dBm)", "7 RF de volta (-80 dBm)"}},
      {"RF dips shorter than three seconds",
       {{0, withRf(-95)}, {2, withRf(-70)}, {3, withRf(-95)}, {5, withRf(-70)}, {6, withRf(-95)}, {8, withRf(-60)}},
       {}},
      {"no RF with the transmitter off is no RF lost", {{0, off()}, {5, off()}, {9, off()}}, {}},
      {"frequency changed at the receiver",
       {{0, tunedTo(500125)}, {1, tunedTo(512000)}},
       {"1 frequência mudada no receptor: 500.125 → 512.000 MHz"}},
      {"name changed by another controller",
       {{0, tunedTo(500125, "Voz 1")}, {1, tunedTo(500125, "Coro")}},
       {"1 nome mudado no receptor: \"Voz 1\" → \"Coro\""}},
      {"this program's own change",
       {{0, tunedTo(500125)}, {1, tunedTo(512000, "Coro"), true}, {2, tunedTo(512000, "Coro")}},
       {}},
      {"a frequency told for the first time", {{0, tunedTo(0)}, {1, tunedTo(512000)}}, {}},
      {"the receiver's own warnings",
       {{0, warning({})}, {1, warning({"AfPeak"})}, {2, warning({"AfPeak", "LowSignal"})}, {3, warning({})}},
       {"1 aviso do receptor: pico de áudio", "2 aviso do receptor: sinal baixo",
        "3 aviso do receptor encerrado: pico de áudio", "3 aviso do receptor encerrado: sinal baixo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case makes its first step a first sight: a transmitter found off gives
    // no event, while a battery found critical does.
    SeenChannel seen;
    EXPECT_EQ(eventsOf(c.steps, seen), c.expected);
  }
}

TEST(ChannelEvents, ConditionsHoldFromTheirStartUntilTheyEnd) {
  SeenChannel seen;
  // The battery turns low at 10 and critical at 11, then withRf brings five bars and ends that
  // condition. The RF stays down from 12 to 20, longer than the three seconds needed.
  eventsOf({{10, on(2)}, {11, on(1)}, {12, withRf(-95)}, {20, withRf(-95)}}, seen);
  ASSERT_EQ(seen.conditions.size(), 1u) << "a fresh battery: only the RF is lost";
  EXPECT_EQ(seen.conditions[0].kind, "rf");
  EXPECT_EQ(seen.conditions[0].severity, Severity::alert);
  EXPECT_EQ(seen.conditions[0].sinceMs, 12000) << "since the RF fell, not since it counted as lost";

  // Switching off replaces the lost RF instead of adding to it, even though the level is now lower
  // still.
  eventsOf({{21, off()}}, seen);
  ASSERT_EQ(seen.conditions.size(), 1u);
  EXPECT_EQ(seen.conditions[0].text, "transmissor desligado");
  EXPECT_EQ(seen.conditions[0].severity, Severity::information);
  // The time off has cleared the battery state, so one bar counts as a new condition that starts
  // at 22 s, not at the 11 s of the earlier one.
  eventsOf({{22, on(1)}}, seen);
  ASSERT_EQ(seen.conditions.size(), 1u);
  EXPECT_EQ(seen.conditions[0].text, "bateria crítica (1/5)");
  EXPECT_EQ(seen.conditions[0].sinceMs, 22000);
}

// Spellings that differ in case and underscores lead to the same text, and a code without a
// translation is passed through unchanged.
TEST(ChannelEvents, WarningCodesInTheUsersWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"AfPeak", "pico de áudio"},    {"AF_Peak", "pico de áudio"},
      {"RFPeak", "pico de RF"},       {"Low_RF_Signal", "sinal de RF baixo"},
      {"TxMute", "transmissor mudo"}, {"BadClock", "BadClock"},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(warningText(code), text);
  }
}

TEST(ChannelEvents, TheLineNamesTheReceiverAndTheChannel) {
  ReceiverFields receiver;
  receiver.ID = "192.168.1.57:2202";
  receiver.Host = "192.168.1.57";
  receiver.Port = 2202;
  receiver.Brand = "Shure";
  receiver.Model = "ULXD4Q";
  receiver.Name = "Palco A";
  Channel named = on(5);
  Channel unnamed = on(5);
  // An empty name must drop its quotes and the space before them, not leave an empty pair.
  unnamed.Name.clear();
  EXPECT_EQ(channelEventLine(receiver, named, "transmissor desligado"),
            "Shure ULXD4Q \"Palco A\" 192.168.1.57:2202 canal 2 \"Voz 1\": transmissor desligado");
  EXPECT_EQ(channelEventLine(receiver, unnamed, "transmissor ligado"),
            "Shure ULXD4Q \"Palco A\" 192.168.1.57:2202 canal 2: transmissor ligado");
}

// A look is bracketed by lookBegins and looked. A change stops being ours only when a look that
// began after its end has finished, because only that look is sure to have seen the new values.
TEST(OwnChanges, OursWhileOnItsWayAndUntilTheLookAfterItsEnd) {
  OwnChanges changes;
  EXPECT_FALSE(changes.ours("a", 1));
  changes.begin("a", 1);
  // Changes to the same channel are counted, so two begins need two ends before a look can clear
  // them.
  changes.begin("a", 1);
  EXPECT_TRUE(changes.ours("a", 1));
  EXPECT_FALSE(changes.ours("a", 2));
  changes.end("a", 1);
  changes.lookBegins();
  changes.looked();
  EXPECT_TRUE(changes.ours("a", 1)) << "the second is still on its way";
  changes.end("a", 1);
  EXPECT_TRUE(changes.ours("a", 1)) << "ended, but not looked at since";
  changes.lookBegins();
  changes.looked();
  EXPECT_FALSE(changes.ours("a", 1));

  // Ended during a look, perhaps after its channel was seen: ours until the next look has ended.
  changes.begin("a", 1);
  changes.lookBegins();
  changes.end("a", 1);
  changes.looked();
  EXPECT_TRUE(changes.ours("a", 1)) << "ended during the look";
  // This look starts after the end, so it is the first one that can clear the change.
  changes.lookBegins();
  changes.looked();
  EXPECT_FALSE(changes.ours("a", 1));
}

// A level becomes a step from 0 to 14, and what lies outside the scale is held at its ends. RF
// runs from -100 to -20 dBm, so -60 is halfway and gives 7, while -130 stays at 0. A missing level
// has a value of its own, so silence and no reading remain distinct.
TEST(LevelHistory, OneByteASecondRfThenAudioOldestFirst) {
  const struct {
    std::optional<double> level;
    LevelHistory::Scale scale;
    uint8_t step;
  } steps[] = {
      {-100.0, LevelHistory::rfScale, 0},    {-20.0, LevelHistory::rfScale, 14},
      {-60.0, LevelHistory::rfScale, 7},     {-130.0, LevelHistory::rfScale, 0},
      {3.0, LevelHistory::audioScale, 14},   {-30.0, LevelHistory::audioScale, 7},
      {std::nullopt, LevelHistory::audioScale, LevelHistory::noReading},
  };
  for (const auto& [level, scale, step] : steps) EXPECT_EQ(levelStep(level, scale), step) << level.value_or(0);

  LevelHistory history;
  std::string empty = history.base64();
  EXPECT_EQ(empty.size(), 400u);
  // Every second not yet filled holds no reading for both levels, which sets all bits of its byte;
  // 300 such bytes make 400 characters of '/'.
  EXPECT_EQ(empty, std::string(400, '/'));
  // RF -60 dBm, audio silent, except the very first second: RF -20 dBm, audio at full scale.
  history.add(-20.0, 0.0);
  // Together with the add above this makes one second more than the history keeps, just enough to
  // push out the first.
  for (int second = 1; second < LevelHistory::seconds + 1; ++second) history.add(-60.0, std::nullopt);
  // The first second added is gone: the oldest kept are bytes 7f 7f 7f, base64 "f39/".
  EXPECT_EQ(history.base64().substr(0, 4), "f39/");
  // Both levels are at the top of their scales, step 14 or hex e, which gives the byte ee.
  history.add(-20.0, 0.0);
  // The newest last: 7f 7f ee, base64 "f3/u".
  EXPECT_EQ(history.base64().substr(396), "f3/u");
}

// One journal is followed through a receiver's whole life: settling, events, going offline, coming
// back and being removed. The steps build on each other, and the times passed in must keep rising.
TEST(ChannelJournal, AlertsMostSevereFirstEventsOfTheLastHourAndGoneReceiversForgotten) {
  ChannelJournal journal;
  OwnChanges own;
  ReceiverFields receiver;
  receiver.ID = "10.0.0.7:2202";
  receiver.Host = "10.0.0.7";
  receiver.Port = 2202;
  receiver.Brand = "Shure";
  receiver.Online = true;
  // Each call is one full round. lookDone belongs to it because it closes the round, and a
  // receiver that was not looked at in a round is forgotten.
  auto look = [&](int64_t atMs, const std::map<int, Channel>& channels) {
    auto lines = journal.lookAt(receiver, channels, own, atMs);
    journal.lookDone();
    return lines;
  };
  Channel first = on(5);
  first.Ch = 1;
  Channel second = on(5);
  // Read as it comes in: its first looks find the first transmitter not yet told on.
  Channel firstUntold = off();
  firstUntold.Ch = 1;
  // Nothing is reported during the settling looks, and the off state seen in them must not become
  // the state that later looks are compared with.
  for (int settling = 0; settling < ChannelJournal::settlingLooks; ++settling)
    EXPECT_TRUE(look(100 * settling, {{1, firstUntold}, {2, second}}).empty());
  EXPECT_TRUE(journal.alerts().empty());
  EXPECT_TRUE(look(1000, {{1, first}, {2, second}}).empty()) << "already on when the program came";
  Channel firstOff = off();
  firstOff.Ch = 1;
  Channel secondCritical = on(1);
  // The lines come in channel order, while alerts() below sorts the same two by severity.
  auto lines = look(2000, {{1, firstOff}, {2, secondCritical}});
  EXPECT_EQ(lines, (std::vector<std::string>{"Shure 10.0.0.7:2202 canal 1 \"Voz 1\": transmissor desligado",
                                             "Shure 10.0.0.7:2202 canal 2 \"Voz 1\": bateria crítica (1/5)"}));
  auto alerts = journal.alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].ch, 2) << "the critical battery before the transmitter switched off";
  EXPECT_EQ(alerts[0].line, "Shure 10.0.0.7:2202 canal 2 \"Voz 1\": bateria crítica (1/5)");
  EXPECT_EQ(alerts[1].condition.severity, Severity::information);

  // The first argument is the time after which events count and the second is the present. An
  // event at exactly the first time is left out, so asking again from the last time seen does not
  // repeat it.
  EXPECT_EQ(journal.eventsSince(0, 2000).size(), 2u);
  EXPECT_TRUE(journal.eventsSince(2000, 2000).empty());
  // One millisecond beyond keptMs is enough to drop both events.
  EXPECT_TRUE(journal.eventsSince(0, 2000 + ChannelJournal::keptMs + 1).empty()) << "older than an hour";

  receiver.Online = false;
  // The channels passed in are unchanged, so it is the offline flag alone that empties the alerts.
  look(3000, {{1, firstOff}, {2, secondCritical}});
  EXPECT_TRUE(journal.alerts().empty()) << "a receiver that does not answer has no present";
  // Back, and read again before it is judged: what changed while it was away is told once.
  receiver.Online = true;
  // Coming back starts the settling again, so the values of these looks are not reported either.
  for (int settling = 0; settling < ChannelJournal::settlingLooks; ++settling)
    EXPECT_TRUE(look(3100 + 100 * settling, {{1, firstUntold}, {2, second}}).empty());
  // The comparison is with the state from before the absence: channel 1 was off then and is on
  // now. Channel 2 went from one bar to five, and a battery that recovers gives no line.
  EXPECT_EQ(look(4000, {{1, first}, {2, second}}),
            std::vector<std::string>{"Shure 10.0.0.7:2202 canal 1 \"Voz 1\": transmissor ligado"});
  receiver.Online = false;
  look(5000, {{1, first}, {2, second}});
  // The look above already closed its own round, so this call closes a second one in which the
  // receiver did not appear. Being offline is not what removes it.
  journal.lookDone();  // not looked at: removed from the list
  size_t histories = 0;
  // The level histories must go with the receiver, or they would pile up for receivers no longer
  // on the list.
  journal.forEachHistory([&](const std::string&, int, const LevelHistory&) { ++histories; });
  EXPECT_EQ(histories, 0u);
}

}  // namespace
}  // namespace lintera
