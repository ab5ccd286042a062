// The emulator's command line: receivers, ranges of addresses and fault switches.

#include "receptor_sim/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::sim {
namespace {

constexpr uint32_t address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// A receiver group as one line: "shure slxd 127.0.0.1:2202x1"; the port as given, "-" when none.
std::string describe(const ReceiverGroup& group) {
  // A group with neither a Shure family nor an ew G3/G4 model is described as "ewdx".
  std::string kind = group.shure      ? "shure " + dialectOf(*group.shure).family
                     : group.ewgModel ? *group.ewgModel
                                      : "ewdx";
  // Undoes address(): each part is shifted down and masked with 255, except the highest, which has
  // nothing above it.
  uint32_t first = group.place.firstAddress;
  std::string where = std::to_string(first >> 24) + "." + std::to_string(first >> 16 & 255) + "." +
                      std::to_string(first >> 8 & 255) + "." + std::to_string(first & 255);
  // Keeps a port that was typed apart from one left to the default, which portOf() fills in.
  std::string port = group.place.port ? std::to_string(*group.place.port) : "-";
  return kind + " " + where + ":" + port + "x" + std::to_string(group.place.count);
}

TEST(EmulatorCommandLine, ReadsReceiversAndSettings) {
  // Covers an address alone, with a port, with a count and with both. The groups must come out in
  // the order of the command line, with the two kinds mixed as typed.
  auto parsed = parseCommandLine({"--shure", "slxd@127.0.0.1:2202", "--shure", "ulxd@127.0.1.2", "--ewdx", "127.0.0.3",
                                  "--ewdx", "127.0.2.1:4545x50", "--shure", "axient@127.0.3.1x200", "--channels", "4",
                                  "--meter-ms", "1000", "--log"});
  // Stops the test here when the line is refused, and shows why; the settings are checked only
  // after a successful parse.
  ASSERT_EQ(parsed.outcome, CommandLine::Outcome::run) << parsed.complaint;
  std::vector<std::string> groups;
  for (const auto& group : parsed.settings.receivers) groups.push_back(describe(group));
  EXPECT_EQ(groups,
            (std::vector<std::string>{"shure slxd 127.0.0.1:2202x1", "shure ulxd 127.0.1.2:-x1", "ewdx 127.0.0.3:-x1",
                                      "ewdx 127.0.2.1:4545x50", "shure axient 127.0.3.1:-x200"}));
  EXPECT_EQ(parsed.settings.channels, 4);
  EXPECT_EQ(parsed.settings.meterInterval, std::chrono::milliseconds(1000));
  EXPECT_TRUE(parsed.settings.log);

  // The value reads MS/N: 4000/10 delays every tenth set by 4000 ms.
  auto slowSets = parseCommandLine({"--ewdx", "127.0.0.3", "--ewdx-slow-sets", "4000/10"});
  ASSERT_EQ(slowSets.outcome, CommandLine::Outcome::run);
  EXPECT_EQ(slowSets.settings.sscSlowSet, std::chrono::milliseconds(4000));
  EXPECT_EQ(slowSets.settings.sscSlowSetEvery, 10);

  // Neither group names the same default: without a port the G4 group runs on 53212, while the G3
  // group keeps the 53213 it was given. The count x3 belongs to the group and does not change its
  // port.
  auto racks = parseCommandLine({"--ewg4", "127.0.4.1x3", "--ewg3", "127.0.5.1:53213", "--ewg-slow-sets", "4000/10"});
  ASSERT_EQ(racks.outcome, CommandLine::Outcome::run) << racks.complaint;
  groups.clear();
  for (const auto& group : racks.settings.receivers)
    groups.push_back(describe(group) + " on " + std::to_string(portOf(group)));
  EXPECT_EQ(groups,
            (std::vector<std::string>{"EM 300-500 G4 127.0.4.1:-x3 on 53212", "EM 500 G3 127.0.5.1:53213x1 on 53213"}));
  EXPECT_EQ(racks.settings.ewgSlowSet, std::chrono::milliseconds(4000));
  EXPECT_EQ(racks.settings.ewgSlowSetEvery, 10);
  // The two slow-set switches are separate: the one for ew G3/G4 leaves the EW-DX setting at 0,
  // its value when the switch is absent.
  EXPECT_EQ(racks.settings.sscSlowSetEvery, 0);

  auto defaults = parseCommandLine({"--ewdx", "127.0.0.3"});
  ASSERT_EQ(defaults.outcome, CommandLine::Outcome::run);
  EXPECT_EQ(defaults.settings.channels, 2);
  EXPECT_EQ(defaults.settings.meterInterval, std::chrono::milliseconds(0));
  EXPECT_FALSE(defaults.settings.log);
  EXPECT_EQ(defaults.settings.sscSlowSetEvery, 0);
  // Help wins even though the rest of the line could run.
  EXPECT_EQ(parseCommandLine({"--ewdx", "127.0.0.3", "--help"}).outcome, CommandLine::Outcome::help);
}

TEST(EmulatorCommandLine, ReceiversAnnounceThemselvesUnlessSwitchedOff) {
  struct Case {
    std::vector<std::string> switches;
    bool slp;
    bool mdns;
  };
  // Each switch turns off its own announcement and leaves the other on. The last case puts another
  // switch between the two, so neither depends on its place.
  const Case cases[] = {{{}, true, true},
                        {{"--no-slp"}, false, true},
                        {{"--no-mdns"}, true, false},
                        {{"--no-mdns", "--log", "--no-slp"}, false, false}};
  for (const auto& c : cases) {
    // Two receivers are always named, since a line without a receiver is refused whatever its
    // switches are.
    std::vector<std::string> args = {"--shure", "slxd@127.0.0.1", "--ewdx", "127.0.0.2:4545"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    std::string named = "switches:";
    for (const auto& each : c.switches) named += " " + each;
    SCOPED_TRACE(named);
    auto parsed = parseCommandLine(args);
    ASSERT_EQ(parsed.outcome, CommandLine::Outcome::run) << parsed.complaint;
    EXPECT_EQ(parsed.settings.announceShure, c.slp);
    EXPECT_EQ(parsed.settings.answerMdns, c.mdns);
  }
}

TEST(EmulatorCommandLine, FaultSwitchesReachTheReceiversTheyName) {
  auto parsed = parseCommandLine({"--shure",          "slxd@127.0.1.1x10",
                                  "--ewdx",           "127.0.2.1",
                                  "--fault",          "silent@127.0.2.1",
                                  "--fault",          "drop=5@127.0.1.3:2202",
                                  "--fault",          "delay=1500@127.0.1.5x2",
                                  "--fault",          "garbage@127.0.1.6",
                                  "--fault",          "refuse@127.0.1.10",
                                  "--fault",          "process=20@127.0.1.8",
                                  "--fault",          "stall=5000@127.0.1.8",
                                  "--fault",          "control-off@127.0.1.9",
                                  "--fault",          "refuse-meters@127.0.1.2",
                                  "--fault",          "meters-stop=3000@127.0.1.4",
                                  "--push-ms",        "500",
                                  "--front-panel-ms", "700",
                                  "--slots",          "5"});
  ASSERT_EQ(parsed.outcome, CommandLine::Outcome::run) << parsed.complaint;
  EXPECT_EQ(parsed.settings.pushInterval, std::chrono::milliseconds(500));
  EXPECT_EQ(parsed.settings.frontPanelInterval, std::chrono::milliseconds(700));
  EXPECT_EQ(parsed.settings.slots, 5);
  struct Case {
    uint32_t address;
    uint16_t port;
    Faults faults;
  };
  using namespace std::chrono_literals;
  const Case cases[] = {
      {address(127, 0, 2, 1), 45, {.silent = true}},
      {address(127, 0, 1, 3), 2202, {.dropEvery = 5s}},
      {address(127, 0, 1, 3), 2203, {}},
      {address(127, 0, 1, 5), 2202, {.delay = 1500ms}},
      {address(127, 0, 1, 6), 2202, {.delay = 1500ms, .garbage = true}},
      {address(127, 0, 1, 7), 2202, {}},
      {address(127, 0, 1, 10), 2202, {.refuse = true}},
      {address(127, 0, 1, 8), 2202, {.processing = 20ms, .stall = 5000ms}},
      {address(127, 0, 1, 9), 2202, {.refuse = true}},
      {address(127, 0, 1, 2), 2202, {.refuseMeters = true}},
      {address(127, 0, 1, 4), 2202, {.metersStopAfter = 3000ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.address & 255) + ":" + std::to_string(c.port));
    // No family is passed here, and control-off at .9 then comes out as refuse.
    Faults faults = faultsAt(parsed.settings.faults, c.address, c.port);
    // Compared field by field, so a failure names the fault that differs.
    EXPECT_EQ(faults.silent, c.faults.silent);
    EXPECT_EQ(faults.refuse, c.faults.refuse);
    EXPECT_EQ(faults.dropEvery, c.faults.dropEvery);
    EXPECT_EQ(faults.delay, c.faults.delay);
    EXPECT_EQ(faults.garbage, c.faults.garbage);
    EXPECT_EQ(faults.processing, c.faults.processing);
    EXPECT_EQ(faults.stall, c.faults.stall);
    EXPECT_EQ(faults.refuseMeters, c.faults.refuseMeters);
    EXPECT_EQ(faults.metersStopAfter, c.faults.metersStopAfter);
  }
  // Controller Access off: an SLX-D+ takes the connection and says nothing, the others refuse it.
  struct ByFamily {
    ShureFamily family;
    bool silent, refuse;
  };
  const ByFamily families[] = {{ShureFamily::slxdPlus, true, false},
                               {ShureFamily::slxd, false, true},
                               {ShureFamily::ulxd, false, true}};
  for (const auto& c : families) {
    SCOPED_TRACE(dialectOf(c.family).family);
    // The same address as the control-off row above; only the family passed differs, and it
    // decides between silence and refusal.
    Faults faults = faultsAt(parsed.settings.faults, address(127, 0, 1, 9), 2202, c.family);
    EXPECT_EQ(faults.silent, c.silent);
    EXPECT_EQ(faults.refuse, c.refuse);
  }
}

TEST(EmulatorCommandLine, RefusesWhatItCannotRun) {
  struct Case {
    std::vector<std::string> args;
    // Compared in full, so rewording a message means changing it here too.
    std::string complaint;
  };
  const Case cases[] = {
      {{}, "name at least one receiver with --shure, --ewdx, --d6000, --ewg4 or --ewg3"},
      {{"--channels", "4"}, "name at least one receiver with --shure, --ewdx, --d6000, --ewg4 or --ewg3"},
      {{"--shure", "127.0.0.1"}, "--shure needs NAME@ADDRESS: 127.0.0.1"},
      {{"--shure", "uhf@127.0.0.1"},
       "unknown Shure family: uhf (slxd, slxd+, ulxd, qlxd, axient, ulxd-old, mxa or slxd+-nolink)"},
      {{"--ewdx", "127.0.0.256"}, "bad IPv4 address in 127.0.0.256"},
      {{"--ewdx", "localhost"}, "bad IPv4 address in localhost"},
      {{"--ewdx", "127.0.0.1:70000"}, "bad port in 127.0.0.1:70000"},
      {{"--ewdx", "127.0.0.1x0"}, "bad count in 127.0.0.1x0"},
      {{"--ewdx", "255.255.255.250x10"}, "addresses run past 255.255.255.255 in 255.255.255.250x10"},
      {{"--ewdx", "127.0.0.1", "--channels", "9"}, "--channels takes 1 to 8"},
      {{"--ewdx", "127.0.0.1", "--meter-ms", "fast"}, "--meter-ms takes 0 to 600000"},
      {{"--ewdx", "127.0.0.1", "--fault", "slow@127.0.0.1"},
       "unknown fault: slow (silent, refuse, control-off, drop=S, delay=MS, process=MS, stall=MS, garbage, "
       "refuse-meters or meters-stop=MS)"},
      {{"--ewdx", "127.0.0.1", "--fault", "refuse-meters@127.0.0.1"},
       "refuse-meters and meters-stop are about Shure meter frames: they apply to Shure receivers only"},
      {{"--ewdx", "127.0.0.1", "--fault", "delay@127.0.0.1"}, "delay needs a whole number above 0: delay=N@ADDRESS"},
      {{"--ewdx", "127.0.0.1", "--fault", "silent=3@127.0.0.1"}, "silent takes no amount: silent=3@127.0.0.1"},
      {{"--ewdx", "127.0.0.1", "--fault", "drop=5@127.0.0.1"},
       "drop, process and stall need a connection: they apply to Shure receivers on TCP only, not to "
       "EW-DX, Digital 6000, ew G3/G4 or UHF-R"},
      {{"--ewdx", "127.0.0.1", "--fault", "stall=5000@127.0.0.1"},
       "drop, process and stall need a connection: they apply to Shure receivers on TCP only, not to "
       "EW-DX, Digital 6000, ew G3/G4 or UHF-R"},
      {{"--ewg4", "127.0.0.1", "--fault", "drop=5@127.0.0.1"},
       "drop, process and stall need a connection: they apply to Shure receivers on TCP only, not to "
       "EW-DX, Digital 6000, ew G3/G4 or UHF-R"},
      {{"--ewg3", "127.0.0.1", "--ewg-slow-sets", "4000"},
       "--ewg-slow-sets takes MS/N: every Nth set answered MS milliseconds late"},
      {{"--ewdx", "127.0.0.1", "--fault", "silent@127.0.0.2"}, "a --fault names an address where no receiver runs"},
      {{"--ewdx", "127.0.0.1", "--fault", "silent@127.0.0.1:2202"},
       "a --fault names an address where no receiver runs"},
      {{"--ewdx", "127.0.0.1", "--verbose", "yes"}, "unknown argument: --verbose"},
      {{"--ewdx", "127.0.0.1", "--ewdx-slow-sets", "4000"},
       "--ewdx-slow-sets takes MS/N: every Nth set answered MS milliseconds late"},
      {{"--ewdx", "127.0.0.1", "--ewdx-slow-sets", "4000/0"},
       "--ewdx-slow-sets takes MS/N: every Nth set answered MS milliseconds late"},
      {{"--ewdx", "127.0.0.1", "--shure"}, "--shure needs a value"},
  };
  for (const auto& c : cases) {
    // Joined into one line only to show in a failure which command line it was.
    std::string args;
    for (const auto& arg : c.args) args += arg + " ";
    SCOPED_TRACE(args);
    auto parsed = parseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, CommandLine::Outcome::invalid);
    EXPECT_EQ(parsed.complaint, c.complaint);
  }
}

}  // namespace
}  // namespace lintera::sim
