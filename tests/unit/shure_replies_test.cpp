// Shure reply handling: handleFrame and channelProp on a Device.

#include "drivers/shure/replies.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/shure/framing.h"

namespace lintera::shure {
namespace {

// Runs frames through handleFrame on a Device in memory, then checks the Device and what was
// offered to the Resolve callback. Most tests are tables: freshDevice makes the receiver,
// handleAll feeds it a row's frames in order and collects the offers, and expectChannel compares
// the channel records. State carries over between the frames of a row but not between rows, so the
// order of frames within a row matters. The model decides which level words, offsets and meter
// layout apply, so rows preset it or send it first. The byte stream test puts a FrameScanner in
// front of the same path.
constexpr int64_t created = 1'000;          // LastSeen of a record before the frames
constexpr int64_t now = 1'700'000'000'000;  // the time stamp handed to every frame

// One call of the Resolve callback, with its arguments in the same order. Channel 0 stands for the
// receiver itself, and an empty key with the value ERR for a refusal.
struct Resolved {
  int ch;
  std::string key;
  std::string value;
  // Compares the three members, which lets EXPECT_EQ take whole vectors of offers, order included.
  bool operator==(const Resolved&) const = default;
};

// Lives in the same namespace as Resolved so that GoogleTest finds it by argument-dependent
// lookup. The quotes make empty strings and padding visible in a failure message.
std::ostream& operator<<(std::ostream& out, const Resolved& r) {
  return out << "(" << r.ch << ", «" << r.key << "», «" << r.value << "»)";
}

template <typename T>
std::string show(const std::optional<T>& value) {
  // An unset value becomes "null", so a missing reading cannot pass for a reading of 0, which is
  // valid for bars and for audio.
  return value ? std::to_string(*value) : "null";
}

// Every field of the channel, so that a table row states the whole record.
void expectChannel(const Channel& actual, const Channel& expected) {
  // EXPECT rather than ASSERT throughout, so one run lists each field that differs. Warnings is
  // not compared here; the mute test checks it by itself.
  EXPECT_EQ(actual.Ch, expected.Ch);
  EXPECT_EQ(actual.Name, expected.Name);
  EXPECT_EQ(actual.FreqKHz, expected.FreqKHz);
  EXPECT_EQ(actual.GroupChan, expected.GroupChan);
  EXPECT_EQ(show(actual.RSSI), show(expected.RSSI)) << "RSSI";
  EXPECT_EQ(show(actual.Audio), show(expected.Audio)) << "Audio";
  EXPECT_EQ(show(actual.Batt), show(expected.Batt)) << "Batt";
  EXPECT_EQ(actual.BattUnit, expected.BattUnit);
  EXPECT_EQ(show(actual.BattMin), show(expected.BattMin)) << "BattMin";
  EXPECT_EQ(actual.TxModel, expected.TxModel);
  EXPECT_EQ(actual.TxOn, expected.TxOn);
  EXPECT_EQ(actual.Updated, expected.Updated);
}

// A receiver as the connection loop leaves it: connected, not yet heard from.
Device freshDevice(std::string model = "") {
  Device dev;
  dev.ID = "192.168.1.20:2202";
  dev.Host = "192.168.1.20";
  dev.Port = 2202;
  dev.Brand = "Shure";
  // The model is set directly, as if a model reply had already come in. Left empty, no level words
  // or meter layout apply until a REP MODEL frame arrives.
  dev.Model = std::move(model);
  // Offline, an error text and an old LastSeen: each of the three marks starts with a value that a
  // frame counted as alive has to change.
  dev.Online = false;
  dev.Err = "conexão perdida, tentando de novo…";
  dev.LastSeen = created;
  return dev;
}

// Applies the frames in order with the same time stamp and returns the offers in the order they
// were made. Since the stamp does not vary, these rows can show that a record was stamped but not
// by which frame.
std::vector<Resolved> handleAll(Device& dev, const std::vector<std::string>& frames) {
  std::vector<Resolved> resolved;
  // Holds the local vector by reference, so it must not be used after this function returns.
  Resolve resolve = [&](int ch, const std::string& key, const std::string& value) {
    resolved.push_back({ch, key, value});
  };
  for (const auto& frame : frames) handleFrame(dev, frame, now, resolve);
  return resolved;
}

TEST(ShureReplies, MarksTheReceiverAliveForFramesOfTwoOrMoreWords) {
  struct Case {
    std::string frame;
    bool alive;
  };
  // Words are counted with a braced group as one, so "{REP 1 FREQUENCY 1}" is a single word and
  // leaves the receiver offline. Neither a known first word nor a value is needed: "XYZ 1" and
  // "REP MODEL" both count as alive.
  const Case cases[] = {
      {"ERR", false},
      {"", false},
      {"   ", false},
      {"{REP 1 FREQUENCY 1}", false},  // one braced word
      {"XYZ 1", true},
      {"REP MODEL", true},
      {"REP ERR", true},
      {"SAMPLE x", true},
      {"rep 1 FREQUENCY 1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frame «" + c.frame + "»");
    // The preset model shows that "REP MODEL" without a value does not blank it.
    Device dev = freshDevice("SLXD4");
    auto resolved = handleAll(dev, {c.frame});
    EXPECT_EQ(dev.Online, c.alive);
    EXPECT_EQ(dev.LastSeen, c.alive ? now : created);
    EXPECT_EQ(dev.Err.empty(), c.alive);
    EXPECT_TRUE(dev.Chans.empty());
    EXPECT_EQ(dev.Model, "SLXD4");
    // "REP ERR" is the one frame here that is offered to the commands waiting. The others carry no
    // complete reply, so an offer from them could settle a command wrongly.
    if (c.frame != "REP ERR") {
      EXPECT_TRUE(resolved.empty());
    }
  }
}

TEST(ShureReplies, SetsTheReceiversOwnProperties) {
  struct Case {
    std::string frame;
    // A pointer to member lets one table aim at any string field of Device. A null pointer must
    // not be applied, hence the test before it is used below.
    std::string Device::*field;  // null: nothing may change
    std::string expected;
  };
  // Only the outermost braces and the padding go: "{SLXD4} {x}" leaves "SLXD4} {x". Names match by
  // case, so "model" sets nothing. A number that is not a valid channel, such as 0 or -1, is not
  // read as a channel either, and no record is made for it.
  const Case cases[] = {
      {"REP MODEL {SLXD4     }", &Device::Model, "SLXD4"},
      {"REP MODEL {ULXD4Q                          }", &Device::Model, "ULXD4Q"},  // padded to 32
      {"REP DEVICE_ID {Palco A}", &Device::Name, "Palco A"},
      {"REP DEVICE_ID {A<B> = C}", &Device::Name, "A<B> = C"},
      {"REP DEVICE_ID {}", &Device::Name, ""},
      {"REP FW_VER {2.4.11.0}", &Device::FW, "2.4.11.0"},
      {"REP RF_BAND {G58}", &Device::Band, "G58"},
      {"REP MODEL SLXD4 Dual", &Device::Model, "SLXD4 Dual"},
      {"REP MODEL {SLXD4} {x}", &Device::Model, "SLXD4} {x"},
      {"REP MODEL", nullptr, ""},
      {"REP model {X}", nullptr, ""},
      {"REP SERIAL_NUM {123}", nullptr, ""},
      {"REP 0 FREQUENCY 0524125", nullptr, ""},  // property «0»: channels start at 1
      {"REP -1 FREQUENCY 0524125", nullptr, ""},
      {"REP 99999999999999999999 FREQUENCY 1", nullptr, ""},
      {"REP {1} FREQUENCY 1", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frame «" + c.frame + "»");
    Device dev = freshDevice("old model");
    // Distinct old values tell a field that was left alone from one that was emptied: "REP
    // DEVICE_ID {}" must turn "old name" into an empty string.
    dev.Name = "old name";
    dev.FW = "old fw";
    dev.Band = "old band";
    // Copied before the frame is handled, then changed in the one field the row names. A frame
    // that also touched another of the four fields would therefore fail its row.
    Device expected = dev;
    if (c.field) expected.*c.field = c.expected;
    auto resolved = handleAll(dev, {c.frame});
    EXPECT_EQ(dev.Model, expected.Model);
    EXPECT_EQ(dev.Name, expected.Name);
    EXPECT_EQ(dev.FW, expected.FW);
    EXPECT_EQ(dev.Band, expected.Band);
    EXPECT_TRUE(dev.Online);
    EXPECT_EQ(dev.LastSeen, now);
    EXPECT_TRUE(dev.Chans.empty());
    // Offered as the receiver's own reply, never as a channel's.
    for (const auto& each : resolved) EXPECT_EQ(each.ch, 0);
    // The number of offers is fixed only for the known properties. Other rows may still be
    // offered: "REP 0 FREQUENCY 0524125" goes out as property "0", as the table of offers further
    // down shows.
    if (c.field) {
      EXPECT_EQ(resolved.size(), 1u);
    }
  }
}

// Fields that an expected Channel leaves out take their defaults, so a row also states which
// readings must not have been set. An empty list means that no record may be made at all.
struct ChannelCase {
  const char* what;
  std::string model;
  std::vector<std::string> frames;
  std::vector<Channel> expected;  // the whole of Chans afterwards, by ascending number
};

void runChannelCases(const std::vector<ChannelCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new receiver for each row, so antenna readings and link states from one row cannot reach
    // the next.
    Device dev = freshDevice(c.model);
    handleAll(dev, c.frames);
    // Guards the iterator below, which would run past the end if there were fewer records than
    // expected. A failure leaves the whole function, so the rows after it are not run.
    ASSERT_EQ(dev.Chans.size(), c.expected.size());
    auto it = dev.Chans.begin();
    // Walks the records and the expectations in step. A row that lists its channels out of
    // ascending order fails even when the records are right.
    for (const auto& expected : c.expected) {
      SCOPED_TRACE("channel " + std::to_string(expected.Ch));
      EXPECT_EQ(it->first, expected.Ch);
      expectChannel(it->second, expected);
      ++it;
    }
  }
}

TEST(ShureReplies, AppliesChannelNamesFrequenciesAndGroups) {
  // A value of several words is joined with single spaces, while spaces inside braces stay:
  // "{Vocal   1}  x" loses its first brace and one of the two outer spaces and gives "Vocal   1}
  // x". An unreadable frequency keeps the old one, whereas an empty name or group replaces it. An
  // unknown property still makes and stamps the record, but a property without a value makes none.
  runChannelCases({
      {"braced padded name", "", {"REP 1 CHAN_NAME {Vocal 1   }"}, {{.Ch = 1, .Name = "Vocal 1", .Updated = now}}},
      {"name without braces", "", {"REP 1 CHAN_NAME Vocal 1"}, {{.Ch = 1, .Name = "Vocal 1", .Updated = now}}},
      {"empty name", "", {"REP 1 CHAN_NAME {Vocal}", "REP 1 CHAN_NAME {}"}, {{.Ch = 1, .Name = "", .Updated = now}}},
      {"name padded inside braces to 31 characters",
       "",
       {"REP 1 CHAN_NAME {Vocal 1                        }"},
       {{.Ch = 1, .Name = "Vocal 1", .Updated = now}}},
      {"name holding <, > and =", "", {"REP 2 CHAN_NAME {<Vox>=1 }"}, {{.Ch = 2, .Name = "<Vox>=1", .Updated = now}}},
      {"name in words joined with single spaces",
       "",
       {"REP 1 CHAN_NAME {Vocal   1}  x"},
       {{.Ch = 1, .Name = "Vocal   1} x", .Updated = now}}},
      {"group and channel without a value, then the frequency",
       "",
       {"REP 1 GROUP_CHANNEL {--,--}", "REP 1 FREQUENCY 0602125"},
       {{.Ch = 1, .FreqKHz = 602125, .GroupChan = "--,--", .Updated = now}}},
      {"GROUP_CHAN", "", {"REP 3 GROUP_CHAN {1,01}"}, {{.Ch = 3, .GroupChan = "1,01", .Updated = now}}},
      {"group and channel always set",
       "",
       {"REP 3 GROUP_CHAN {1,01}", "REP 3 GROUP_CHAN {}"},
       {{.Ch = 3, .GroupChan = "", .Updated = now}}},
      {"frequency with leading zero", "", {"REP 1 FREQUENCY 0524125"}, {{.Ch = 1, .FreqKHz = 524125, .Updated = now}}},
      {"a frequency that is not a number leaves it",
       "",
       {"REP 1 FREQUENCY 0524125", "REP 1 FREQUENCY {x}", "REP 1 FREQUENCY ERR"},
       {{.Ch = 1, .FreqKHz = 524125, .Updated = now}}},
      {"property names match with case", "", {"REP 1 frequency 0524125"}, {{.Ch = 1, .Updated = now}}},
      {"an unknown property creates and stamps only", "", {"REP 1 METER_RATE 01000"}, {{.Ch = 1, .Updated = now}}},
      {"no value: no channel", "", {"REP 5 FREQUENCY"}, {}},
      {"several channels",
       "",
       {"REP 2 FREQUENCY 0550000", "REP 1 FREQUENCY 0524125", "REP +4 CHAN_NAME {D}"},
       {{.Ch = 1, .FreqKHz = 524125, .Updated = now},
        {.Ch = 2, .FreqKHz = 550000, .Updated = now},
        {.Ch = 4, .Name = "D", .Updated = now}}},
      {"channel number with leading zeros",
       "",
       {"REP 01 FREQUENCY 0524125"},
       {{.Ch = 1, .FreqKHz = 524125, .Updated = now}}},
  });
}

TEST(ShureReplies, AppliesLevelsInTheFamilysOwnWordsAndOffsets) {
  // Each word has its own offset: RSSI 080 is 80 - 120 = -40, RX_RF_LVL 080 is 80 - 128 = -48,
  // AUDIO_LVL 032 is 32 - 50 = -18 and AUDIO_LEVEL_PEAK 102 is 102 - 120 = -18. The stronger of
  // the two latest antenna readings counts: after 080 and 060, a new 050 on the first gives -60,
  // from the second. A one-value RSSI or a meter frame drops both readings, so in the last row
  // antenna 2 at 050 gives -70 although the sample held stronger ones.
  runChannelCases({
      {"RSSI", "SLXD4D", {"REP 2 RSSI 080"}, {{.Ch = 2, .RSSI = -40.0, .Updated = now}}},
      {"RSSI with antenna index", "SLXD4D", {"REP 2 RSSI 1 080"}, {{.Ch = 2, .RSSI = -40.0, .Updated = now}}},
      {"RSSI with antenna index, Axient Digital",
       "AD4D",
       {"REP 1 RSSI 1 083"},
       {{.Ch = 1, .RSSI = -37.0, .Updated = now}}},
      {"RX_RF_LVL is offset by 128", "ULXD4D", {"REP 2 RX_RF_LVL 080"}, {{.Ch = 2, .RSSI = -48.0, .Updated = now}}},
      {"RX_RF_LVL on QLX-D", "QLXD4", {"REP 1 RX_RF_LVL 080"}, {{.Ch = 1, .RSSI = -48.0, .Updated = now}}},
      {"RSSI that is not a number leaves it",
       "SLXD4D",
       {"REP 2 RSSI 080", "REP 2 RSSI 1 x"},
       {{.Ch = 2, .RSSI = -40.0, .Updated = now}}},
      {"RSSI that is not a number never set", "SLXD4D", {"REP 2 RSSI abc"}, {{.Ch = 2, .Updated = now}}},
      {"AUDIO_LVL is dBFS + 50", "ULXD4", {"REP 1 AUDIO_LVL 032"}, {{.Ch = 1, .Audio = -18.0, .Updated = now}}},
      {"AUDIO_LEVEL_PEAK is dBFS + 120",
       "AD4Q",
       {"REP 1 AUDIO_LEVEL_PEAK 102"},
       {{.Ch = 1, .Audio = -18.0, .Updated = now}}},
      {"audio that is not a number leaves it",
       "ULXD4",
       {"REP 1 AUDIO_LVL 032", "REP 1 AUDIO_LVL -"},
       {{.Ch = 1, .Audio = -18.0, .Updated = now}}},
      {"another family's word is no level",
       "SLXD4",
       {"REP 1 RX_RF_LVL 080", "REP 1 AUDIO_LVL 032"},
       {{.Ch = 1, .Updated = now}}},
      {"no model yet: no level", "", {"REP 2 RSSI 080"}, {{.Ch = 2, .Updated = now}}},
      {"one RSSI per channel on SLX-D+", "SLXD4QDAN+", {"REP 3 RSSI 096"}, {{.Ch = 3, .RSSI = -24.0, .Updated = now}}},
      {"per antenna, the stronger counts: B",
       "SLXD4D",
       {"REP 2 RSSI 1 060", "REP 2 RSSI 2 080"},
       {{.Ch = 2, .RSSI = -40.0, .Updated = now}}},
      {"per antenna, the stronger counts: A",
       "AD4D",
       {"REP 2 RSSI 1 080", "REP 2 RSSI 2 060"},
       {{.Ch = 2, .RSSI = -40.0, .Updated = now}}},
      {"per antenna, a weaker new reading of the stronger one counts",
       "AD4D",
       {"REP 2 RSSI 1 080", "REP 2 RSSI 2 060", "REP 2 RSSI 1 050"},
       {{.Ch = 2, .RSSI = -60.0, .Updated = now}}},
      {"the one-value form replaces the antennas' readings",
       "SLXD4D",
       {"REP 2 RSSI 1 090", "REP 2 RSSI 080", "REP 2 RSSI 2 060"},
       {{.Ch = 2, .RSSI = -60.0, .Updated = now}}},
      {"a meter frame replaces the antennas' readings",
       "AD4D",
       {"REP 1 RSSI 1 090", "SAMPLE 1 ALL 005 031 102 090 AB 003 070 003 060", "REP 1 RSSI 2 050"},
       {{.Ch = 1, .RSSI = -70.0, .Audio = -18.0, .TxOn = true, .Updated = now}}},
  });
}

TEST(ShureReplies, AppliesBatteryAndTransmitter) {
  // Bars count from 0 to 5 and minutes from 0 to 65532; anything outside, or not a number, clears
  // the reading. That differs from levels and frequencies, where an unreadable value keeps the old
  // one. Most clearing rows set a good value first, since otherwise an ignored frame would look
  // the same as a cleared reading. BattUnit survives the clearing, but it is not set until a first
  // valid bars value arrives. For the transmitter only the last word is read, so "{UNKNOWN}
  // {ULXD2}" means ULXD2 is on.
  runChannelCases({
      {"bars", "", {"REP 3 TX_BATT_BARS 004"}, {{.Ch = 3, .Batt = 4, .BattUnit = "bars", .Updated = now}}},
      {"BATT_BARS 5", "", {"REP 3 BATT_BARS 5"}, {{.Ch = 3, .Batt = 5, .BattUnit = "bars", .Updated = now}}},
      {"BATT_BARS 0", "", {"REP 3 BATT_BARS 000"}, {{.Ch = 3, .Batt = 0, .BattUnit = "bars", .Updated = now}}},
      {"255 clears the bars and leaves the unit",
       "",
       {"REP 3 TX_BATT_BARS 004", "REP 3 TX_BATT_BARS 255"},
       {{.Ch = 3, .BattUnit = "bars", .Updated = now}}},
      {"255 first: no unit yet", "", {"REP 3 TX_BATT_BARS 255"}, {{.Ch = 3, .Updated = now}}},
      {"6 bars is too many",
       "",
       {"REP 3 BATT_BARS 4", "REP 3 BATT_BARS 6"},
       {{.Ch = 3, .BattUnit = "bars", .Updated = now}}},
      {"bars that are not a number clear them",
       "",
       {"REP 3 BATT_BARS 4", "REP 3 BATT_BARS {U}"},
       {{.Ch = 3, .BattUnit = "bars", .Updated = now}}},
      {"minutes", "", {"REP 3 TX_BATT_MINS 65532"}, {{.Ch = 3, .BattMin = 65532, .Updated = now}}},
      {"BATT_RUN_TIME", "", {"REP 3 BATT_RUN_TIME 00090"}, {{.Ch = 3, .BattMin = 90, .Updated = now}}},
      {"65533 clears the minutes",
       "",
       {"REP 3 TX_BATT_MINS 120", "REP 3 TX_BATT_MINS 65533"},
       {{.Ch = 3, .Updated = now}}},
      {"65534 clears the minutes",
       "",
       {"REP 3 TX_BATT_MINS 120", "REP 3 TX_BATT_MINS 65534"},
       {{.Ch = 3, .Updated = now}}},
      {"65535 clears the minutes",
       "",
       {"REP 3 TX_BATT_MINS 120", "REP 3 TX_BATT_MINS 65535"},
       {{.Ch = 3, .Updated = now}}},
      {"more than 65535 clears the minutes",
       "",
       {"REP 3 TX_BATT_MINS 120", "REP 3 TX_BATT_MINS 70000"},
       {{.Ch = 3, .Updated = now}}},
      {"minutes that are not a number clear them",
       "",
       {"REP 3 TX_BATT_MINS 120", "REP 3 TX_BATT_MINS x"},
       {{.Ch = 3, .Updated = now}}},
      {"unknown transmitter", "", {"REP 4 TX_MODEL {UNKNOWN }"}, {{.Ch = 4, .TxOn = false, .Updated = now}}},
      {"transmitter type",
       "",
       {"REP 4 TX_TYPE {SLXD2}"},
       {{.Ch = 4, .TxModel = "SLXD2", .TxOn = true, .Updated = now}}},
      {"transmitter switched off",
       "",
       {"REP 4 TX_TYPE {SLXD2}", "REP 4 TX_MODEL UNKN"},
       {{.Ch = 4, .TxModel = "", .TxOn = false, .Updated = now}}},
      {"empty transmitter",
       "",
       {"REP 4 TX_MODEL {SLXD2}", "REP 4 TX_MODEL {   }"},
       {{.Ch = 4, .TxOn = false, .Updated = now}}},
      {"only the last word counts",
       "",
       {"REP 4 TX_MODEL {UNKNOWN} {ULXD2}"},
       {{.Ch = 4, .TxModel = "ULXD2", .TxOn = true, .Updated = now}}},
      {"negative bars are no reading",
       "",
       {"REP 3 BATT_BARS 4", "REP 3 BATT_BARS -1"},
       {{.Ch = 3, .BattUnit = "bars", .Updated = now}}},
      {"negative minutes are no reading",
       "",
       {"REP 3 TX_BATT_MINS 120", "REP 3 TX_BATT_MINS -5"},
       {{.Ch = 3, .Updated = now}}},
  });
}

TEST(ShureReplies, TheTransmittersMuteIsAWarning) {
  struct Case {
    const char* what;
    std::vector<std::string> frames;
    std::vector<std::string> warnings;
  };
  // Both the mute status and the held button lead to the same warning, and it may stand in the
  // list only once. Each row names a transmitter first, and the last row shows that the warning
  // goes when that transmitter does, without an OFF being sent.
  const std::vector<Case> cases = {
      {"muted", {"REP 1 TX_TYPE {ULXD2}", "REP 1 TX_MUTE_STATUS ON"}, {"TxMute"}},
      {"unmuted", {"REP 1 TX_TYPE {ULXD2}", "REP 1 TX_MUTE_STATUS ON", "REP 1 TX_MUTE_STATUS OFF"}, {}},
      {"the button held", {"REP 1 TX_MODEL {SLXD2}", "REP 1 TX_MUTE_BUTTON_STATUS PRESSED"}, {"TxMute"}},
      {"once, however often told",
       {"REP 1 TX_MODEL {SLXD2}", "REP 1 TX_MUTE_BUTTON_STATUS PRESSED", "REP 1 TX_MUTE_STATUS ON"},
       {"TxMute"}},
      {"released",
       {"REP 1 TX_MODEL {SLXD2}", "REP 1 TX_MUTE_BUTTON_STATUS PRESSED", "REP 1 TX_MUTE_BUTTON_STATUS RELEASED"},
       {}},
      {"switched off while muted", {"REP 1 TX_TYPE {ULXD2}", "REP 1 TX_MUTE_STATUS ON", "REP 1 TX_TYPE {UNKN}"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Device dev = freshDevice();
    handleAll(dev, c.frames);
    // Compares the whole list, so a doubled warning or a leftover one fails as well as a missing
    // one.
    EXPECT_EQ(dev.chanOf(1).Warnings, c.warnings);
  }
}

TEST(ShureReplies, SlxdPlusTransmitterIsOnWhenASlotIsOnline) {
  // Once a slot's link has been reported, the link and not the model says whether the transmitter
  // is on: after "offline", a repeated TX_MODEL SLXD1+ must not switch it on again. Without any
  // link report, the model decides alone. One slot online is enough, so slot 2 going offline
  // leaves slot 1's transmitter on. UNKNOWN clears both the model and the on state even if a link
  // was online. Slots other than 1 and 2 are ignored, though the frame still makes and stamps the
  // channel.
  runChannelCases({
      {"paired and online",
       "SLXD4D+",
       {"REP 1 TX_MODEL SLXD1+", "REP 1 LINK_STATUS 1 online", "REP 1 SLOT_TX_MODEL 1 {SLXD1+    }"},
       {{.Ch = 1, .TxModel = "SLXD1+", .TxOn = true, .Updated = now}}},
      {"paired but switched off: the model stays, the link says off",
       "SLXD4D+",
       {"REP 1 LINK_STATUS 1 online", "REP 1 TX_MODEL SLXD1+", "REP 1 LINK_STATUS 1 offline", "REP 1 TX_MODEL SLXD1+"},
       {{.Ch = 1, .TxModel = "SLXD1+", .TxOn = false, .Updated = now}}},
      {"the empty slot does not switch the other one off",
       "SLXD4D+",
       {"REP 2 LINK_STATUS 1 online", "REP 2 LINK_STATUS 2 offline", "REP 2 SLOT_TX_MODEL 2 {          }"},
       {{.Ch = 2, .TxOn = true, .Updated = now}}},
      {"the second slot, in capitals",
       "SLXD4D+",
       {"REP 2 LINK_STATUS 2 ONLINE", "REP 2 SLOT_TX_MODEL 2 {SLXD2+    }"},
       {{.Ch = 2, .TxModel = "SLXD2+", .TxOn = true, .Updated = now}}},
      {"UNKNOWN: none paired",
       "SLXD4D+",
       {"REP 1 LINK_STATUS 1 online", "REP 1 TX_MODEL SLXD1+", "REP 1 TX_MODEL UNKNOWN"},
       {{.Ch = 1, .TxModel = "", .TxOn = false, .Updated = now}}},
      {"a channel without a transmitter paired: what it has, no number from its sentinels",
       "SLXD4QDAN+",
       {"REP 4 TX_MODEL UNKNOWN", "REP 4 TX_BATT_BARS 255", "REP 4 TX_BATT_MINS 65535", "REP 4 LINK_STATUS 1 offline",
        "REP 4 SLOT_TX_MODEL 1 {          }", "REP 4 LINK_STATUS 2 offline", "REP 4 SLOT_TX_MODEL 2 {          }"},
       {{.Ch = 4, .Updated = now}}},
      {"a receiver that does not report its slots: the model names the transmitter that is on",
       "SLXD4D+",
       {"REP 1 TX_MODEL SLXD2"},
       {{.Ch = 1, .TxModel = "SLXD2", .TxOn = true, .Updated = now}}},
      {"... and UNKNOWN once it is off",
       "SLXD4D+",
       {"REP 1 TX_MODEL SLXD1+", "REP 1 TX_MODEL UNKNOWN"},
       {{.Ch = 1, .TxModel = "", .TxOn = false, .Updated = now}}},
      {"a slot without its number, or beyond the two, changes nothing",
       "SLXD4D+",
       {"REP 1 LINK_STATUS online", "REP 1 LINK_STATUS 3 online", "REP 1 SLOT_TX_MODEL 0 {SLXD1+}"},
       {{.Ch = 1, .Updated = now}}},
  });
}

TEST(ShureReplies, ATransmitterSwitchedOffLeavesNoLevelsFromBefore) {
  // Switching off clears the levels at that moment and does not block later ones. In the third row
  // the -48 from before is dropped, then RX_RF_LVL 010 gives 10 - 128 = -118, which must stay.
  // Repeating the same type is no switch-off, so the fourth row keeps its -48. In the last row the
  // antenna word AB alone turns the transmitter on, without a model name.
  runChannelCases({
      {"ULX-D: its type goes UNKN",
       "ULXD4",
       {"REP 1 TX_TYPE ULXD2", "REP 1 RX_RF_LVL 080", "REP 1 AUDIO_LVL 029", "REP 1 TX_TYPE UNKN"},
       {{.Ch = 1, .TxOn = false, .Updated = now}}},
      {"SLX-D+: its slot goes offline",
       "SLXD4D+",
       {"REP 1 LINK_STATUS 1 online", "REP 1 RSSI 080", "SAMPLE 1 ALL 102 090 083", "REP 1 LINK_STATUS 1 offline"},
       {{.Ch = 1, .TxOn = false, .Updated = now}}},
      {"the levels the receiver reports after it count",
       "ULXD4",
       {"REP 1 TX_TYPE ULXD2", "REP 1 RX_RF_LVL 080", "REP 1 TX_TYPE UNKN", "REP 1 RX_RF_LVL 010"},
       {{.Ch = 1, .RSSI = -118.0, .TxOn = false, .Updated = now}}},
      {"a transmitter that stays on keeps them",
       "ULXD4",
       {"REP 1 TX_TYPE ULXD2", "REP 1 RX_RF_LVL 080", "REP 1 TX_TYPE ULXD2"},
       {{.Ch = 1, .RSSI = -48.0, .TxModel = "ULXD2", .TxOn = true, .Updated = now}}},
      {"back on: shown on with its first meter frame",
       "AD4D",
       {"REP 1 TX_MODEL UNKNOWN", "SAMPLE 1 ALL 005 031 102 090 AB 003 074 003 083"},
       {{.Ch = 1, .RSSI = -37.0, .Audio = -18.0, .TxOn = true, .Updated = now}}},
  });
}

TEST(ShureReplies, ReadsEachFamilysMeterLayout) {
  // SLX-D takes audio from the first number and RF from the third, both less 120: 102 000 090
  // gives -18 and -30. ULX-D and QLX-D put the antennas first, then RF less 128 and audio less 50:
  // AX 080 032 gives -48 and -18. Axient Digital takes audio from the third field and the stronger
  // of the seventh and ninth for RF: 074 and 083 give 83 - 120 = -37. XX means no antenna in use,
  // so levels are set but no transmitter. A sample that cannot be read makes no record. The bytes
  // C5 BF are a long s, whose Unicode capital is S, so that row fails if upper-casing goes beyond
  // ASCII.
  runChannelCases({
      {"SLXD sample",
       "SLXD4",
       {"SAMPLE 1 ALL 102 000 090"},
       {{.Ch = 1, .RSSI = -30.0, .Audio = -18.0, .Updated = now}}},
      {"words that are not numbers are skipped",
       "SLXD4",
       {"SAMPLE 1 ALL AX 102 000 090"},
       {{.Ch = 1, .RSSI = -30.0, .Audio = -18.0, .Updated = now}}},
      {"model compared upper-cased",
       "slxd4",
       {"SAMPLE 1 ALL 102 000 090"},
       {{.Ch = 1, .RSSI = -30.0, .Audio = -18.0, .Updated = now}}},
      {"SLXD anywhere in the model",
       "Shure SLXD24D",
       {"SAMPLE 2 X 102 000 090 077"},
       {{.Ch = 2, .RSSI = -30.0, .Audio = -18.0, .Updated = now}}},
      {"SLX-D+", "SLXD4D+", {"SAMPLE 2 ALL 102 090 083"}, {{.Ch = 2, .RSSI = -37.0, .Audio = -18.0, .Updated = now}}},
      {"ULX-D: antennas, RF + 128, audio + 50; an antenna in use is a transmitter on",
       "ULXD4Q",
       {"SAMPLE 3 ALL AX 080 032"},
       {{.Ch = 3, .RSSI = -48.0, .Audio = -18.0, .TxOn = true, .Updated = now}}},
      {"QLX-D reads as ULX-D",
       "QLXD4",
       {"SAMPLE 1 ALL XB 090 050"},
       {{.Ch = 1, .RSSI = -38.0, .Audio = 0.0, .TxOn = true, .Updated = now}}},
      {"ULX-D with no antenna in use: levels, no transmitter",
       "ULXD4",
       {"SAMPLE 1 ALL XX 008 000"},
       {{.Ch = 1, .RSSI = -120.0, .Audio = -50.0, .Updated = now}}},
      {"Axient Digital: nine fields, the stronger antenna",
       "AD4D",
       {"SAMPLE 1 ALL 005 031 102 090 AB 003 074 003 083"},
       {{.Ch = 1, .RSSI = -37.0, .Audio = -18.0, .TxOn = true, .Updated = now}}},
      {"Axient Digital with no antenna in use",
       "AD4D",
       {"SAMPLE 1 ALL 000 000 000 000 XX 000 000 000 000"},
       {{.Ch = 1, .RSSI = -120.0, .Audio = -120.0, .Updated = now}}},
      {"Axient Digital with too few fields", "AD4D", {"SAMPLE 1 ALL 005 031 102 090 AB 003 074"}, {}},
      {"a model of no known family: not read, not stamped", "XYZ4", {"SAMPLE 1 ALL 102 000 090"}, {}},
      {"long s is no S of a model name", "\xC5\xBFlxd4", {"SAMPLE 1 ALL 102 000 090"}, {}},
      {"no model yet", "", {"SAMPLE 1 ALL 102 000 090"}, {}},
      {"two samples leave the levels",
       "SLXD4",
       {"REP 1 RSSI 080", "SAMPLE 1 ALL 102 000"},
       {{.Ch = 1, .RSSI = -40.0, .Updated = now}}},
      {"a sample without values is not read", "SLXD4", {"SAMPLE 1 ALL x"}, {}},
      {"three words do nothing", "SLXD4", {"SAMPLE 1 ALL"}, {}},
      {"channel 0", "SLXD4", {"SAMPLE 0 ALL 102 000 090"}, {}},
      {"channel not a number", "SLXD4", {"SAMPLE x ALL 102 000 090"}, {}},
      {"SAMPLE with case", "SLXD4", {"sample 1 ALL 102 000 090"}, {}},
  });
}

TEST(ShureReplies, LearnsTheModelBeforeTheSamples) {
  // The model starts empty, and a sample without a model is not read, as the meter table shows.
  // The levels can therefore only appear if the first frame's model, stripped of its padding, is
  // in force when the second is handled.
  runChannelCases({
      {"model reply, then samples",
       "",
       {"REP MODEL {SLXD4                           }", "SAMPLE 1 ALL 102 000 090"},
       {{.Ch = 1, .RSSI = -30.0, .Audio = -18.0, .Updated = now}}},
  });
}

// Here the expected offers are the whole result, order included. An empty list means the callback
// must not be called at all.
struct ResolveCase {
  std::string frame;
  std::vector<Resolved> expected;
};

TEST(ShureReplies, OffersEveryReplyAndRefusalToTheCommandsInFlight) {
  // A channel's value is offered as the raw last word, braces and padding included: "{Vocal 1   }"
  // stays whole, while the unbraced "Vocal 1" gives just "1". The receiver's own values are
  // offered stripped. "REP 5 FREQUENCY" is offered with an empty value although it makes no
  // record. An ERR on a usable channel keeps its channel and property, so it can be matched to its
  // own command.
  const ResolveCase cases[] = {
      {"REP ERR", {{0, "", "ERR"}}},
      {"REP ERR 1 FREQUENCY", {{0, "", "ERR"}}},
      {"REP 1 FREQUENCY 0524125", {{1, "FREQUENCY", "0524125"}}},
      {"REP 1 FREQUENCY ERR", {{1, "FREQUENCY", "ERR"}}},
      {"REP 1 CHAN_NAME {Vocal 1   }", {{1, "CHAN_NAME", "{Vocal 1   }"}}},
      {"REP 1 CHAN_NAME Vocal 1", {{1, "CHAN_NAME", "1"}}},
      {"REP 2 RSSI 1 083", {{2, "RSSI", "083"}}},
      {"REP 5 FREQUENCY", {{5, "FREQUENCY", ""}}},
      {"REP 1 frequency 1", {{1, "frequency", "1"}}},
      {"REP MODEL {SLXD4}", {{0, "MODEL", "SLXD4"}}},
      {"REP 0 FREQUENCY 0524125", {{0, "0", "FREQUENCY 0524125"}}},
      {"REP 1", {}},
      {"SAMPLE 1 ALL 102 000 090", {}},
      {"ERR", {}},
      {"rep ERR", {}},
      // A channel number beyond any channel: no waiter can match, but a refusal still counts.
      {"REP 99999999999 FREQUENCY 1", {}},
      {"REP 99999999999 FREQUENCY ERR", {{0, "", "ERR"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frame «" + c.frame + "»");
    Device dev = freshDevice();
    EXPECT_EQ(handleAll(dev, {c.frame}), c.expected);
    // The refusal in one of these two rows reaches the callback, yet neither may leave a record
    // behind.
    if (c.frame.starts_with("REP 99999999999")) {
      EXPECT_TRUE(dev.Chans.empty());
    }
  }
}

TEST(ShureReplies, ChannelsBeyondTheModelMakeNothing) {
  struct Case {
    std::string model;
    std::string frame;
    std::vector<int> channels;  // the channel numbers in the record afterwards
    std::vector<Resolved> resolved;
  };
  // The model sets the highest channel: 1 for QLXD4, 2 for SLXD4D, 4 for ULXD4Q and 8 where the
  // model is empty or unknown. Beyond it a frame makes no record and is not offered, with one
  // exception: an ERR still goes out as a refusal without a channel, because some command was
  // refused all the same.
  const Case cases[] = {
      {"SLXD4D", "REP 2 FREQUENCY 0524125", {2}, {{2, "FREQUENCY", "0524125"}}},
      {"SLXD4D", "REP 3 FREQUENCY 0524125", {}, {}},
      {"SLXD4D", "SAMPLE 3 ALL 102 000 090", {}, {}},
      {"SLXD4D", "REP 3 FREQUENCY ERR", {}, {{0, "", "ERR"}}},
      {"QLXD4", "REP 2 TX_TYPE {QLXD2}", {}, {}},
      {"ULXD4Q", "REP 4 TX_TYPE {ULXD2}", {4}, {{4, "TX_TYPE", "{ULXD2}"}}},
      {"ULXD4Q", "REP 5 TX_TYPE {ULXD2}", {}, {}},
      // A model the table does not know may have up to eight.
      {"", "REP 8 CHAN_NAME {x}", {8}, {{8, "CHAN_NAME", "{x}"}}},
      {"", "REP 9 CHAN_NAME {x}", {}, {}},
      {"MXW2", "REP 8 FREQUENCY 0524125", {8}, {{8, "FREQUENCY", "0524125"}}},
      {"MXW2", "REP 1000 CHAN_NAME {x}", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model + " «" + c.frame + "»");
    Device dev = freshDevice(c.model);
    EXPECT_EQ(handleAll(dev, {c.frame}), c.resolved);
    std::vector<int> channels;
    // Collects the keys in the order of the container, so the list also fails if an extra channel
    // was made next to the right one.
    for (const auto& [number, channel] : dev.Chans) channels.push_back(number);
    EXPECT_EQ(channels, c.channels);
  }

  // A receiver that names a thousand channels keeps as many records as its model can have.
  Device dev = freshDevice("ULXD4D");
  std::vector<std::string> frames;
  // Channels 1 and 2 come first and are kept; the other 998 must leave nothing, so what a receiver
  // sends cannot make the records grow without bound.
  for (int ch = 1; ch <= 1000; ++ch) frames.push_back("REP " + std::to_string(ch) + " CHAN_NAME {x}");
  handleAll(dev, frames);
  EXPECT_EQ(dev.Chans.size(), 2u);
}

TEST(ShureReplies, AppliesTheReplyBeforeOfferingIt) {
  Device dev = freshDevice();
  std::vector<int64_t> seen;
  // The callback reads the record while the frame is still being handled. If the offer came before
  // the change, it would see the frequency from before and not 524125, and code that reacts to an
  // answer would read old state.
  handleFrame(dev, "REP 1 FREQUENCY 0524125", now,
              [&](int ch, const std::string&, const std::string&) { seen.push_back(dev.chanOf(ch).FreqKHz); });
  EXPECT_EQ(seen, std::vector<int64_t>{524125});
}

TEST(ShureReplies, ChannelPropWithoutValuesDoesNothing) {
  Device dev = freshDevice();
  // Called directly, since handleFrame takes a whole frame and picks the family itself. An empty
  // list of values must return before a record for channel 3 is made.
  channelProp(dev, unknownFamily(), 3, "FREQUENCY", {}, now);
  EXPECT_TRUE(dev.Chans.empty());
  // Of several values the last one counts for the frequency, so the unreadable "x" before it does
  // no harm.
  channelProp(dev, unknownFamily(), 3, "FREQUENCY", {"x", "0524125"}, now);
  // Stops the test if the record is missing, because at(3) below would throw.
  ASSERT_EQ(dev.Chans.count(3), 1u);
  expectChannel(dev.Chans.at(3), {.Ch = 3, .FreqKHz = 524125, .Updated = now});
  // channelProp does not mark the receiver alive: handleFrame does.
  EXPECT_FALSE(dev.Online);
  EXPECT_EQ(dev.LastSeen, created);
}

TEST(ShureReplies, KeepsTheNewestTimeStamps) {
  Device dev = freshDevice("SLXD4D");
  Resolve ignore = [](int, const std::string&, const std::string&) {};
  // Each frame gets its own time, so the stamps show which frame set them. LastSeen follows the
  // latest frame of any kind, here the model reply at 40. Updated moves only with a channel's own
  // frames: channel 1 ends at 30 from its sample, and channel 2 stays at 20.
  handleFrame(dev, "REP 1 FREQUENCY 0524125", 10, ignore);
  handleFrame(dev, "REP 2 FREQUENCY 0550000", 20, ignore);
  handleFrame(dev, "SAMPLE 1 ALL 102 000 090", 30, ignore);
  handleFrame(dev, "REP MODEL {SLXD4D}", 40, ignore);
  EXPECT_EQ(dev.LastSeen, 40);
  EXPECT_EQ(dev.Chans.at(1).Updated, 30);
  EXPECT_EQ(dev.Chans.at(2).Updated, 20);
}

// The whole road: chunks as an SLX-D receiver sends them after the identity
// query, cut by the scanner and applied one frame after the other.
TEST(ShureReplies, ReadsAReceiversStateFromItsByteStream) {
  // The cuts are part of the test: TX_BATT_BARS is split between the third and fourth chunk, and
  // the second has a line break between two frames. The names hold <, > and = inside braces, where
  // they must not end a frame.
  const std::vector<std::string> chunks = {
      "< REP MODEL {SLXD4D                          } >< REP DEVICE_ID {Palco <A>=1                   } >",
      "< REP RF_BAND {G58} >< REP FW_VER {2.4.11.0} >\r\n< REP 1 CHAN_NAME {Vocal 1                        } >",
      "< REP 1 GROUP_CHANNEL {--,--} >< REP 1 FREQUENCY 0602125 >< REP 1 RSSI 1 083 >< REP 1 TX_BATT_B",
      "ARS 255 >< REP 1 TX_BATT_MINS 65535 >< REP 1 TX_MODEL {UNKNOWN} >",
      "< REP 2 CHAN_NAME {Baixo = <B>                    } >< REP 2 FREQUENCY 0524125 >",
      "< REP 2 TX_BATT_BARS 004 >< REP 2 TX_BATT_MINS 00245 >< REP 2 TX_MODEL {SLXD2} >",
      "< SAMPLE 2 ALL 102 000 090 >",
  };
  Device dev = freshDevice();
  std::vector<Resolved> resolved;
  Resolve resolve = [&](int ch, const std::string& key, const std::string& value) {
    resolved.push_back({ch, key, value});
  };
  // Declared outside the loop over the chunks, because it has to keep the unfinished frame at the
  // end of one chunk until the next one completes it.
  FrameScanner scanner;
  int frames = 0;
  for (const auto& chunk : chunks) {
    std::string_view rest = chunk;
    // One chunk can hold several frames, so it is scanned until it is used up. Each scan takes its
    // part off the front, and the loop ends only because every round uses some bytes.
    while (!rest.empty()) {
      auto scan = scanner.scan(rest);
      rest.remove_prefix(scan.used);
      ASSERT_NE(scan.step, FrameStep::tooLarge);
      if (scan.step == FrameStep::frame) {
        // The frame is taken out before the scanner is reset for the next one. It is applied at
        // once, so the model from the first frame is known long before the sample in the last.
        handleFrame(dev, scanner.takeFrame(), now, resolve);
        ++frames;
        scanner.reset();
      }
    }
  }
  // By chunk, 2 + 3 + 3 + 3 + 2 + 3 + 1 frames are completed. The one cut in two counts where it
  // ends, in the fourth chunk.
  EXPECT_EQ(frames, 17);
  EXPECT_EQ(dev.Model, "SLXD4D");
  EXPECT_EQ(dev.Name, "Palco <A>=1");
  EXPECT_EQ(dev.Band, "G58");
  EXPECT_EQ(dev.FW, "2.4.11.0");
  EXPECT_TRUE(dev.Online);
  EXPECT_EQ(dev.Err, "");
  EXPECT_EQ(dev.LastSeen, now);
  // Stops the test if a channel is missing, since at() below would throw.
  ASSERT_EQ(dev.Chans.size(), 2u);
  // Bars of 255 and minutes of 65535 are no readings, so Batt, BattMin and BattUnit are expected
  // at their defaults. The RSSI is 83 - 120 = -37 from antenna 1, the only one reported.
  expectChannel(dev.Chans.at(1), {.Ch = 1,
                                  .Name = "Vocal 1",
                                  .FreqKHz = 602125,
                                  .GroupChan = "--,--",
                                  .RSSI = -37.0,
                                  .TxModel = "",
                                  .TxOn = false,
                                  .Updated = now});
  // Both levels come from the sample in the last chunk: 90 - 120 = -30 and 102 - 120 = -18. TxOn
  // follows from the model name, as no link status is sent.
  expectChannel(dev.Chans.at(2), {.Ch = 2,
                                  .Name = "Baixo = <B>",
                                  .FreqKHz = 524125,
                                  .RSSI = -30.0,
                                  .Audio = -18.0,
                                  .Batt = 4,
                                  .BattUnit = "bars",
                                  .BattMin = 245,
                                  .TxModel = "SLXD2",
                                  .TxOn = true,
                                  .Updated = now});
  // One less than the frames, because the sample is applied but answers no command.
  EXPECT_EQ(resolved.size(), 16u);
  EXPECT_EQ(resolved.front(), (Resolved{0, "MODEL", "SLXD4D"}));
  // Index 4 is the first channel reply, after the four about the receiver itself. It keeps braces
  // and padding, while the model above is offered without them.
  EXPECT_EQ(resolved[4], (Resolved{1, "CHAN_NAME", "{Vocal 1                        }"}));
  EXPECT_EQ(resolved.back(), (Resolved{2, "TX_MODEL", "{SLXD2}"}));
}

}  // namespace
}  // namespace lintera::shure
