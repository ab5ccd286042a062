// UHF-R framing: the frames of a datagram, the requests sent, the models of the device classes.

#include "protocol/uhfr/frames.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::uhfr {
namespace {

// Copies the views into owned strings, because a vector of string_view has no == with the
// vector<std::string> that the cases hold.
std::vector<std::string> asStrings(const std::vector<std::string_view>& frames) {
  return {frames.begin(), frames.end()};
}

// The cases fix how stars pair up: one opens a frame, the next closes it, and a frame is given
// without the spaces beside its stars. Words before the first star turn that star into a closing
// one, so "al 1 * * REPORT 1 TX_BAT 3 *" still gives its second frame whole. Line ends before the
// first star do not count as such words.
TEST(UhfrFramesTest, CutsEveryWholeFrameOfADatagram) {
  struct Case {
    std::string_view description;
    std::string_view datagram;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"one frame", "* REPORT 1 FREQUENCY 578350 *", {"REPORT 1 FREQUENCY 578350"}},
      {"several frames in one datagram",
       "* REPORT 1 CHAN_NAME VOCAL *  * REPORT 1 TX_BAT 4 ** REPORT 2 TX_BAT U *",
       {"REPORT 1 CHAN_NAME VOCAL", "REPORT 1 TX_BAT 4", "REPORT 2 TX_BAT U"}},
      {"a name with spaces stays whole", "* REPORT 2 CHAN_NAME Lead  Vocal 2 *", {"REPORT 2 CHAN_NAME Lead  Vocal 2"}},
      {"line ends around frames", "\r\n* SAMPLE 1 ALL A 062 000 4 031 *\r\n", {"SAMPLE 1 ALL A 062 000 4 031"}},
      {"a frame cut off at the end is dropped",
       "* REPORT 1 TX_BAT 3 * * REPORT 1 CHAN_NAME Voc",
       {"REPORT 1 TX_BAT 3"}},
      {"the tail of a frame cut off before is dropped", "al 1 * * REPORT 1 TX_BAT 3 *", {"REPORT 1 TX_BAT 3"}},
      {"only a tail", "al 1 *", {}},
      {"only a beginning", "* REPORT 1 CHAN", {}},
      {"no star at all", "REPORT 1 TX_BAT 3", {}},
      {"empty", "", {}},
      {"stars with nothing between", "* * ** *", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(asStrings(framesOf(c.datagram)), c.frames);
  }
}

TEST(UhfrFramesTest, WritesRequestsWithSpacesInsideTheStars) {
  // The spaces inside the stars are part of what is compared, and a step count is padded to three
  // digits: 34 is written 034.
  EXPECT_EQ(getRequest(1, "CHAN_NAME"), "* GET 1 CHAN_NAME *");
  EXPECT_EQ(meterRequest(2, 34), "* METER 2 ALL 034 *");
  EXPECT_EQ(meterRequest(1, 3), "* METER 1 ALL 003 *");
  EXPECT_EQ(meterStop(1), "* METER 1 ALL STOP *");
  EXPECT_EQ(probeRequest(), "* GET 1 CHAN_NAME *");
}

// The cases fit a step of 30 ms, rounded up: 100 ms needs 4 steps (120 ms), while 90 ms is exactly
// 3. An interval of 0 still gives 1 step, and 60000 ms, which would be 2000 steps, stops at 999,
// the most that three digits hold.
TEST(UhfrFramesTest, MeterStepsAreNeverFasterThanTheIntervalAsked) {
  struct Case {
    int64_t intervalMs;
    int steps;
  };
  const Case cases[] = {{1000, 34}, {100, 4}, {90, 3}, {30, 1}, {1, 1}, {0, 1}, {60000, 999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intervalMs);
    EXPECT_EQ(meterSteps(c.intervalMs), c.steps);
    // Whatever the interval, the step count must fill exactly three digits, so the request keeps
    // one length.
    EXPECT_EQ(meterRequest(1, c.steps).size(), std::string("* METER 1 ALL 000 *").size());
  }
}

TEST(UhfrFramesTest, TakesADatagramWithAReportAsAnAnswer) {
  EXPECT_TRUE(holdsReport("* REPORT 1 CHAN_NAME VOCAL 1 *"));
  EXPECT_TRUE(holdsReport("\r\n* REPORT 1 TX_BAT U *\r\n"));
  // Words before the first star are the tail of a cut frame: that star closes it.
  EXPECT_FALSE(holdsReport("garbage * REPORT 1 TX_BAT U *"));
  // A whole frame is not enough: it has to be a REPORT, so a request does not pass for an answer.
  EXPECT_FALSE(holdsReport("* GET 1 CHAN_NAME *"));
  EXPECT_FALSE(holdsReport("* REPORT 1 CHAN_NAME"));
  EXPECT_FALSE(holdsReport("< REP 1 CHAN_NAME {VOCAL} >"));
  EXPECT_FALSE(holdsReport("{\"device\":{}}"));
}

TEST(UhfrFramesTest, KnowsTheModelsByTheirDeviceClass) {
  EXPECT_EQ(modelOfDeviceClass("CCB8A40C-E139-11DF-94A5-0015C5F3F612"), "UR4S");
  // The class is matched without regard to the case of its letters.
  EXPECT_EQ(modelOfDeviceClass("ccb8db5c-e139-11df-8a4c-0015c5f3f612"), "UR4D");
  EXPECT_EQ(modelOfDeviceClass("ULXD4D"), "");
  EXPECT_EQ(modelOfDeviceClass(""), "");
  EXPECT_EQ(channelCount("UR4S"), 1);
  EXPECT_EQ(channelCount("UR4D"), 2);
  // Without a model the count is the UR4D's, the larger of the two.
  EXPECT_EQ(channelCount(""), 2);
}

}  // namespace
}  // namespace lintera::uhfr
