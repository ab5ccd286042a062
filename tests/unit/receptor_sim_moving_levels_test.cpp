/*
 * Tests levels that wander by themselves in the emulated receivers. wander works out one step from
 * a value, its range, a step size and a push; wanderingRanges chooses the ranges for a family;
 * MovingLevels makes the steps on an io_context and hands RF and audio to a callback. Nothing
 * arrives unless that io_context is run, so the test drives it by hand. A command-line option, off
 * by default, turns the movement on.
 */
#include <gtest/gtest.h>

#include <set>

#include <boost/asio/io_context.hpp>

#include "receptor_sim/command_line.h"
#include "receptor_sim/moving_levels.h"

namespace lintera::sim {
namespace {

TEST(MovingLevels, WanderStaysInsideTheRangeAndTurnsBackAtItsEnds) {
  const LevelRange range{-80, -50};
  struct Case {
    const char* description;
    double value;
    double push;
    double next;
  };
  // next is value + push * 2, mirrored at the end it passes: -51 + 2 = -49 is 1 above -50, so it
  // comes back to -51.
  const Case cases[] = {
      {"a step down", -60, -1, -62},           {"a part of a step up", -60, 0.5, -59},
      {"turned back at the top", -51, 1, -51}, {"turned back at the bottom", -79, -1, -79},
      {"exactly at the top", -52, 1, -50},     {"from above the range, mirrored in", -30, 0, -70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_DOUBLE_EQ(wander(c.value, range, 2, c.push), c.next);
  }
}

// Every family's levels fit the fields its frames carry them in: ULX-D and QLX-D send audio as
// dBFS + 50 in two digits, and no receiver shows RF above -20 dBm or below -120.
TEST(MovingLevels, RangesFitWhatEachFamilyCanSay) {
  // nullopt asks for the ranges used without a Shure family; the trace shows it as -1.
  const std::optional<ShureFamily> families[] = {ShureFamily::slxd, ShureFamily::slxdPlus, ShureFamily::ulxd,
                                                 ShureFamily::qlxd, ShureFamily::axient,   std::nullopt};
  for (const auto& family : families) {
    SCOPED_TRACE(family ? static_cast<int>(*family) : -1);
    WanderingRanges ranges = wanderingRanges(family);
    EXPECT_LT(ranges.rfDbm.low, ranges.rfDbm.high);
    EXPECT_GE(ranges.rfDbm.low, -120);
    EXPECT_LE(ranges.rfDbm.high, -20);
    EXPECT_LT(ranges.audioDbfs.low, ranges.audioDbfs.high);
    EXPECT_GE(ranges.audioDbfs.low, -50);
    EXPECT_LE(ranges.audioDbfs.high, 0);
  }
}

TEST(MovingLevels, LevelsMoveOnEveryStepWithinTheirRanges) {
  boost::asio::io_context io;
  const WanderingRanges ranges = wanderingRanges(ShureFamily::ulxd);
  std::vector<std::pair<double, double>> seen;
  MovingLevels moving(io.get_executor(), {{ranges, [&](double rf, double audio) { seen.emplace_back(rf, audio); }}},
                      std::chrono::milliseconds(1));
  // run_one waits for a handler and returns 0 once no work is left, so if the steps stop coming
  // the loop ends and the next check fails.
  while (seen.size() < 40 && io.run_one() > 0) {
  }
  ASSERT_GE(seen.size(), 40u);
  std::set<double> rfValues, audioValues;
  for (const auto& [rf, audio] : seen) {
    EXPECT_GE(rf, ranges.rfDbm.low);
    EXPECT_LE(rf, ranges.rfDbm.high);
    EXPECT_GE(audio, ranges.audioDbfs.low);
    EXPECT_LE(audio, ranges.audioDbfs.high);
    rfValues.insert(rf);
    audioValues.insert(audio);
  }
  // A level that never moved would also stay in its range; more than 10 distinct values rule that
  // out.
  EXPECT_GT(rfValues.size(), 10u);
  EXPECT_GT(audioValues.size(), 10u);
}

TEST(MovingLevels, SwitchedOnByItsOption) {
  const std::vector<std::string> receivers = {"--shure", "ulxd@127.0.0.1", "--ewdx", "127.0.0.2:4545"};
  EXPECT_FALSE(parseCommandLine(receivers).settings.movingLevels);
  auto args = receivers;
  args.push_back("--moving-levels");
  auto parsed = parseCommandLine(args);
  ASSERT_EQ(parsed.outcome, CommandLine::Outcome::run) << parsed.complaint;
  EXPECT_TRUE(parsed.settings.movingLevels);
}

}  // namespace
}  // namespace lintera::sim
