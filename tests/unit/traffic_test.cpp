/*
 * Checks the record that Traffic keeps of the exchange with a device: the lines sent and received,
 * counters, meter reports and lost connections. Meter reports are counted and the latest is kept,
 * but they stay out of the conversation. A hand-moved clock supplies the times, so tests that
 * depend on time set it before they record anything.
 */
#include <gtest/gtest.h>

#include <string>

#include "registry/traffic.h"

namespace lintera {
namespace {

// One clock for both: the tests move it by hand.
int64_t clockNow = 1'000'000;
int64_t fakeClock() { return clockNow; }

Traffic::Clocks fakeClocks() { return {fakeClock, fakeClock}; }

// Joins the conversation into one text, each line led by its direction character and closed by a
// bar: a sent "< GET MODEL >" becomes ">< GET MODEL >|".
std::string texts(const Traffic& traffic) {
  std::string all;
  for (const auto& line : traffic.conversation())
    all += std::string(1, static_cast<char>(line.direction)) + line.text + "|";
  return all;
}

TEST(Traffic, KeepsLinesInOrderAndSumsUpMeterReports) {
  clockNow = 1'000'000;
  Traffic traffic(fakeClocks());
  traffic.sent("< GET MODEL >");
  clockNow += 7;
  traffic.received("< REP MODEL {ULXD4Q} >");
  for (int i = 0; i < 50; ++i) traffic.meterReport("< SAMPLE 1 ALL AX 102 040 >");
  traffic.meterAsked();
  traffic.received("< REP 1 CHAN_NAME {Vocal 1} >");

  EXPECT_EQ(texts(traffic), ">< GET MODEL >|<< REP MODEL {ULXD4Q} >|<< REP 1 CHAN_NAME {Vocal 1} >|");
  auto lines = traffic.conversation();
  EXPECT_EQ(lines[0].atMs, 1'000'000);
  EXPECT_EQ(lines[1].atMs, 1'000'007);
  const auto& counters = traffic.counters();
  EXPECT_EQ(counters.out, 2u);
  // Meter traffic counts in the totals too: 2 answers and 50 reports make 52 in, and above, 1 line
  // sent and 1 meter question make 2 out.
  EXPECT_EQ(counters.in, 52u);
  EXPECT_EQ(counters.meterReports, 50u);
  EXPECT_EQ(counters.meterQuestions, 1u);
  EXPECT_EQ(traffic.lastMeterReport(), "< SAMPLE 1 ALL AX 102 040 >");
}

TEST(Traffic, StaysWithinItsBytesAndKeepsTheNewest) {
  Traffic traffic(fakeClocks());
  size_t textBytes = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string line = "< REP 1 TX_BATT_BARS " + std::to_string(i) + " >";
    traffic.received(line);
    textBytes += line.size();
  }
  auto lines = traffic.conversation();
  ASSERT_FALSE(lines.empty());
  size_t kept = 0;
  for (const auto& line : lines) kept += line.text.size();
  EXPECT_LT(kept, Traffic::conversationBytes);
  EXPECT_GT(lines.size(), 20u);
  EXPECT_EQ(lines.back().text, "< REP 1 TX_BATT_BARS 1999 >");
  // Consecutive: nothing in between was lost, only the oldest.
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    // With n lines kept, the line at i must carry number 2000 - n + i: for n = 100, index 1 holds
    // 1901 and index 99 holds 1999.
    EXPECT_EQ(lines[i].text, "< REP 1 TX_BATT_BARS " + std::to_string(2000 - lines.size() + i) + " >");
  }
}

TEST(Traffic, CutsALongLineBetweenCharacters) {
  Traffic traffic(fakeClocks());
  // Here the cut meets 300 lead bytes with no continuation, so looking for a character boundary
  // must also cope with text that is not valid UTF-8.
  traffic.received("{\"rx1\":{\"name\":\"" + std::string(200, 'a') + std::string(300, '\xC3') + "\"}}");
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "é";
  traffic.sent(accents);
  auto lines = traffic.conversation();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    SCOPED_TRACE(line.text.substr(0, 20));
    EXPECT_LE(line.text.size(), Traffic::longestLine);
    EXPECT_TRUE(line.text.ends_with("…"));
  }
  // The cut leaves whole characters before the mark.
  EXPECT_EQ(lines[1].text.size() % 2, std::string("…").size() % 2);
}

TEST(Traffic, ReconnectsCountOnlyWithinTheLastHour) {
  clockNow = 10 * 3600 * 1000;
  Traffic traffic(fakeClocks());
  traffic.connectionLost();
  clockNow += 30 * 60 * 1000;
  traffic.connectionLost();
  traffic.connectionLost();
  EXPECT_EQ(traffic.reconnectsInLastHour(clockNow), 3u);
  // Now the first loss is 70 minutes old and drops out, while the two later ones are 40 minutes
  // old and still count.
  EXPECT_EQ(traffic.reconnectsInLastHour(clockNow + 40 * 60 * 1000), 2u);
  EXPECT_EQ(traffic.reconnectsInLastHour(clockNow + 65 * 60 * 1000), 0u);
  clockNow += 3 * 3600 * 1000;
  traffic.connectionLost();
  EXPECT_EQ(traffic.reconnectsInLastHour(clockNow), 1u);
  // The total keeps all four losses, whatever their age.
  EXPECT_EQ(traffic.counters().reconnects, 4u);
}

TEST(Traffic, AMeterReportEndsARefusalOfMeters) {
  Traffic traffic(fakeClocks());
  traffic.meterRefused();
  EXPECT_TRUE(traffic.refusesMeters());
  traffic.meterReport("{\"m\":{\"rx1\":{\"rssi\":-60}}}");
  EXPECT_FALSE(traffic.refusesMeters());
}

}  // namespace
}  // namespace lintera
