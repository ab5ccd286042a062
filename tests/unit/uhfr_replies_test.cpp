// UHF-R reply handling: what each frame changes in the receiver's record.

#include "protocol/uhfr/replies.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::uhfr {
namespace {

// One fixed time is handed in with the frames. Later frames get now + 1 or now + 2, so Updated
// shows which frame last changed the channel.
constexpr int64_t now = 1'700'000'000'000;

// An empty model stands for a receiver that has not been identified; the tests about channel
// numbers use it as well as the two real models.
Device freshDevice(std::string model = "") {
  Device dev;
  dev.ID = "192.168.1.30:2202";
  dev.Host = "192.168.1.30";
  dev.Port = 2202;
  dev.Brand = "Shure";
  dev.Protocol = "uhf-r";
  dev.Model = std::move(model);
  return dev;
}

// Optionals are compared as text, so that an empty one reads "null" in a failure. std::to_string
// gives a double six decimals: -70 becomes "-70.000000", while a whole number stays "4".
template <typename T>
std::string show(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "null";
}

TEST(UhfrRepliesTest, ReportsFillTheChannel) {
  Device dev = freshDevice("UR4D");
  for (std::string_view frame : {"REPORT 2 CHAN_NAME Lead Vocal 2", "REPORT 2 FREQUENCY 578350",
                                 "REPORT 2 GROUP_CHAN 01,05", "REPORT 2 TX_BAT 4"})
    EXPECT_TRUE(handleFrame(dev, frame, now)) << frame;
  // The record starts without channels, so at(2) also proves that the frames created this one; it
  // throws if they did not.
  const Channel& channel = dev.Chans.at(2);
  EXPECT_EQ(channel.Name, "Lead Vocal 2");
  EXPECT_EQ(channel.FreqKHz, 578350);
  EXPECT_EQ(channel.GroupChan, "01,05");
  EXPECT_EQ(show(channel.Batt), "4");
  EXPECT_EQ(channel.BattUnit, "bars");
  EXPECT_TRUE(channel.TxOn);
  EXPECT_EQ(channel.Updated, now);
  EXPECT_TRUE(dev.Online);
  EXPECT_EQ(dev.LastSeen, now);
  // A channel appears with its first report, not with the model: a UR4D has two, but only channel
  // 2 has spoken.
  EXPECT_FALSE(dev.Chans.contains(1));
}

TEST(UhfrRepliesTest, BatteryUnknownMeansNoTransmitterNotAnEmptyBattery) {
  Device dev = freshDevice("UR4S");
  ASSERT_TRUE(handleFrame(dev, "REPORT 1 TX_BAT 2", now));
  ASSERT_TRUE(dev.Chans.at(1).TxOn);
  ASSERT_TRUE(handleFrame(dev, "REPORT 1 TX_BAT U", now + 1));
  const Channel& off = dev.Chans.at(1);
  EXPECT_FALSE(off.TxOn);
  EXPECT_EQ(show(off.Batt), "null");
  // U is news like any other battery report, so the time moves on although the value is emptied.
  EXPECT_EQ(off.Updated, now + 1);
  ASSERT_TRUE(handleFrame(dev, "REPORT 1 TX_BAT 5", now + 2));
  EXPECT_TRUE(dev.Chans.at(1).TxOn);
  EXPECT_EQ(show(dev.Chans.at(1).Batt), "5");
}

// Bars end at 5, which the test above accepts; 6 is already refused. A word that does not read
// must not pass for U either, or the transmitter would seem to go off.
TEST(UhfrRepliesTest, BatteryWordsThatAreNoBarsChangeNothing) {
  for (std::string_view word : {"6", "255", "", "-1", "LOW"}) {
    SCOPED_TRACE(word);
    Device dev = freshDevice("UR4S");
    ASSERT_TRUE(handleFrame(dev, "REPORT 1 TX_BAT 3", now));
    // The return value is left unchecked on purpose: this test settles only that the record stays
    // as the first report left it.
    handleFrame(dev, "REPORT 1 TX_BAT " + std::string(word), now + 1);
    EXPECT_EQ(show(dev.Chans.at(1).Batt), "3");
    EXPECT_TRUE(dev.Chans.at(1).TxOn);
    EXPECT_EQ(dev.Chans.at(1).Updated, now);
  }
}

// The RF number is a level without its minus sign: 062 is -62. The last number is a bit mask of
// lit segments, and each of the lowest seven adds 6 dB from -42 up: 031 has five bits set, so -42
// + 4 * 6 = -18, and 127 has seven, so -6. With the eighth bit, 255, the level is 0; with none it
// is -50.
TEST(UhfrRepliesTest, MeterSamplesGiveRfAndAudioOnTheirScale) {
  struct Case {
    std::string_view frame;
    std::optional<double> rssi;
    std::optional<double> audio;
  };
  const Case cases[] = {
      {"SAMPLE 1 ALL A 062 000 4 031", -62, -18},   // segments 0-4 lit
      {"SAMPLE 1 ALL B 100 000 4 000", -100, -50},  // nothing lit
      {"SAMPLE 1 ALL A 020 000 5 001", -20, -42},   // the lowest segment
      {"SAMPLE 1 ALL A 045 000 5 127", -45, -6},    // every level segment
      {"SAMPLE 1 ALL A 045 000 5 255", -45, 0},     // the peak
      {"SAMPLE 1 ALL X 100 000 U 000", -100, -50},  // no transmitter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    Device dev = freshDevice("UR4S");
    EXPECT_TRUE(handleFrame(dev, c.frame, now));
    EXPECT_EQ(show(dev.Chans.at(1).RSSI), show(c.rssi));
    EXPECT_EQ(show(dev.Chans.at(1).Audio), show(c.audio));
    EXPECT_EQ(dev.Chans.at(1).Updated, now);
  }
}

TEST(UhfrRepliesTest, SamplesThatDoNotReadLeaveTheLevelsAsTheyWere) {
  // In turn: fields missing, an RF word that is no number, an audio value above 255, an RF value
  // out of range, and a word other than ALL.
  for (std::string_view frame : {"SAMPLE 1 ALL A 062", "SAMPLE 1 ALL A RF 000 4 031", "SAMPLE 1 ALL A 062 000 4 300",
                                 "SAMPLE 1 ALL A 999 000 4 031", "SAMPLE 1 ONE A 062 000 4 031"}) {
    SCOPED_TRACE(frame);
    Device dev = freshDevice("UR4S");
    // A good sample comes first, so there are levels to lose: 003 lights two segments, which gives
    // -42 + 6 = -36.
    ASSERT_TRUE(handleFrame(dev, "SAMPLE 1 ALL A 070 000 4 003", now));
    EXPECT_FALSE(handleFrame(dev, frame, now + 1));
    EXPECT_EQ(show(dev.Chans.at(1).RSSI), "-70.000000");
    EXPECT_EQ(show(dev.Chans.at(1).Audio), "-36.000000");
    EXPECT_EQ(dev.Chans.at(1).Updated, now);
  }
}

// Channels count from 1 up to the model's number, and an unknown model is allowed two, so channel
// 3 is refused there too. The other cases are frames that are no report, or reports without a
// readable channel.
TEST(UhfrRepliesTest, FramesOfNoChannelOfTheModelAreNoSignOfLife) {
  struct Case {
    std::string_view model;
    std::string_view frame;
  };
  const Case cases[] = {
      {"UR4S", "REPORT 2 TX_BAT 4"},  {"UR4D", "REPORT 3 TX_BAT 4"}, {"", "REPORT 3 TX_BAT 4"},
      {"UR4D", "REPORT 0 TX_BAT 4"},  {"UR4D", "GET 1 TX_BAT"},      {"UR4D", "REPORT"},
      {"UR4D", "REPORT x CHAN_NAME"}, {"UR4D", "METER 1 ALL 003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    Device dev = freshDevice(std::string(c.model));
    EXPECT_FALSE(handleFrame(dev, c.frame, now));
    // A refused frame must not leave an empty channel behind, nor mark the receiver as online.
    EXPECT_TRUE(dev.Chans.empty());
    EXPECT_FALSE(dev.Online);
  }
}

}  // namespace
}  // namespace lintera::uhfr
