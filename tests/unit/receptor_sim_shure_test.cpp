// The emulated Shure receivers: each family's words and layouts, and its answers to
// the commands that change it.

#include "receptor_sim/shure_receiver.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/shure/framing.h"

namespace lintera::sim {
namespace {

// A name as receivers send it: padded with spaces to 31 characters, in braces.
std::string padded(const std::string& name) { return "{" + name + std::string(31 - name.size(), ' ') + "}"; }

// Sends one command with meter rates that are thrown away afterwards. Tests that look at the rates
// call answerCommand themselves and keep the map.
ShureAnswer answer(ShureReceiver& receiver, const std::string& command) {
  MeterRates rates;
  return answerCommand(receiver, shure::tokens(command), rates);
}

// The one reply to anything not accepted; it names neither the channel nor the reason.
const std::vector<std::string> refused = {"< REP ERR >"};

// Compares whole reports, so the order of the frames counts as much as their words.
TEST(EmulatedShure, EachFamilyReportsAChannelInItsOwnWords) {
  struct Case {
    ShureFamily family;
    std::vector<std::string> report;
  };
  const std::string name = "< REP 1 CHAN_NAME " + padded("Mic 1") + " >";
  // The same channel in four dialects. The frequency has 7 digits in SLX-D and Axient Digital but
  // 6 in ULX-D and QLX-D. The level scales differ too: RF that SLX-D sends as 072 is 080 in ULX-D,
  // 8 higher, and only Axient Digital puts the antenna's number before its RSSI.
  const Case cases[] = {
      {ShureFamily::slxd,
       {name, "< REP 1 FREQUENCY 0472125 >", "< REP 1 GROUP_CHANNEL {1,01} >", "< REP 1 TX_MODEL SLXD2 >",
        "< REP 1 TX_BATT_BARS 005 >", "< REP 1 TX_BATT_MINS 00285 >", "< REP 1 RSSI 072 >"}},
      {ShureFamily::ulxd,
       {name, "< REP 1 FREQUENCY 472125 >", "< REP 1 GROUP_CHAN {1,01} >", "< REP 1 TX_TYPE ULXD2 >",
        "< REP 1 BATT_BARS 005 >", "< REP 1 BATT_RUN_TIME 00285 >", "< REP 1 AUDIO_LVL 029 >",
        "< REP 1 RX_RF_LVL 080 >"}},
      {ShureFamily::qlxd,
       {name, "< REP 1 FREQUENCY 472125 >", "< REP 1 GROUP_CHAN {1,01} >", "< REP 1 TX_TYPE QLXD2 >",
        "< REP 1 BATT_BARS 005 >", "< REP 1 BATT_RUN_TIME 00285 >", "< REP 1 AUDIO_LVL 029 >",
        "< REP 1 RX_RF_LVL 080 >"}},
      {ShureFamily::axient,
       {name, "< REP 1 FREQUENCY 0472125 >", "< REP 1 GROUP_CHANNEL {1,01} >", "< REP 1 TX_MODEL AD2 >",
        "< REP 1 TX_BATT_BARS 005 >", "< REP 1 TX_BATT_MINS 00285 >", "< REP 1 AUDIO_LEVEL_PEAK 099 >",
        "< REP 1 RSSI 1 072 >"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialectOf(c.family).family);
    ShureReceiver receiver = emulatedShure(c.family, 2, "Palco");
    // Asked for 2 channels, QLX-D still has 1, so the part about channel 0 is skipped for it.
    EXPECT_EQ(answer(receiver, "GET 1 ALL").toSender, c.report);
    // Channel 0 is every channel: the same report, then channel 2's (a QLXD4 has one channel).
    if (receiver.channels.size() < 2) continue;
    auto everyChannel = answer(receiver, "GET 0 ALL").toSender;
    // Has to stop the test when it fails: the next line cuts out the first half and would read
    // past the end of a shorter answer.
    ASSERT_EQ(everyChannel.size(), 2 * c.report.size());
    EXPECT_EQ(std::vector(everyChannel.begin(), everyChannel.begin() + c.report.size()), c.report);
    EXPECT_TRUE(everyChannel.back().starts_with("< REP 2 ")) << everyChannel.back();
  }
}

TEST(EmulatedShure, PropertiesOfAnotherFamilyAreRefused) {
  struct Case {
    ShureFamily family;
    std::string command;
    std::vector<std::string> answer;
  };
  // A property is known only under its family's own word: ULX-D answers BATT_BARS and refuses
  // TX_BATT_BARS, which SLX-D uses. On Axient Digital channel 2, RSSI answers with antenna 2, the
  // stronger one there. SLX-D+ refuses the query for channel 0 that plain SLX-D answers.
  const Case cases[] = {
      {ShureFamily::ulxd, "GET 1 TX_BATT_BARS", refused},
      {ShureFamily::ulxd, "GET 1 TX_MODEL", refused},
      {ShureFamily::ulxd, "GET 1 BATT_BARS", {"< REP 1 BATT_BARS 005 >"}},
      {ShureFamily::slxd, "GET 1 BATT_RUN_TIME", refused},
      {ShureFamily::slxd, "GET 1 TX_BATT_MINS", {"< REP 1 TX_BATT_MINS 00285 >"}},
      {ShureFamily::axient, "GET 2 RSSI", {"< REP 2 RSSI 2 069 >"}},
      {ShureFamily::slxd, "GET 3 ALL", refused},
      {ShureFamily::slxd, "GET SERIAL_NUM", refused},
      {ShureFamily::slxd, "HELLO", refused},
      {ShureFamily::ulxd, "GET RF_BAND", refused},
      {ShureFamily::qlxd, "GET RF_BAND", refused},
      {ShureFamily::slxdPlus, "GET 0 ALL", refused},
      {ShureFamily::slxdPlus, "GET RF_BAND", {"< REP RF_BAND {G58} >"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialectOf(c.family).family + ": " + c.command);
    ShureReceiver receiver = emulatedShure(c.family, 2, "Palco");
    EXPECT_EQ(answer(receiver, c.command).toSender, c.answer);
  }
}

TEST(EmulatedShure, IdentityIsPaddedAndTheModelHasItsOwnChannelsWhateverWasAsked) {
  struct Case {
    ShureFamily family;
    // The number of channels wished for, which need not be one the family makes.
    int asked;
    std::string model;
    int channels;
  };
  // The number asked goes up to the next model's size and is cut at the largest: 3 becomes 4 for
  // ULX-D and SLX-D+, 1 becomes 2 for Axient Digital, 8 becomes 4 there, and 4 becomes 2 for
  // SLX-D.
  const Case cases[] = {
      {ShureFamily::slxd, 1, "SLXD4", 1},  {ShureFamily::slxd, 2, "SLXD4D", 2},
      {ShureFamily::slxd, 4, "SLXD4D", 2}, {ShureFamily::slxdPlus, 3, "SLXD4QDAN+", 4},
      {ShureFamily::ulxd, 3, "ULXD4Q", 4}, {ShureFamily::ulxd, 1, "ULXD4", 1},
      {ShureFamily::qlxd, 2, "QLXD4", 1},  {ShureFamily::axient, 1, "AD4D", 2},
      {ShureFamily::axient, 8, "AD4Q", 4}, {ShureFamily::ulxdOld, 4, "ULXD4Q", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialectOf(c.family).family + " with " + std::to_string(c.asked));
    ShureReceiver receiver = emulatedShure(c.family, c.asked, "Palco A");
    EXPECT_EQ(receiver.channels.size(), static_cast<std::size_t>(c.channels));
    if (c.family == ShureFamily::ulxdOld) {
      // Older firmware keeps its model to itself.
      EXPECT_EQ(answer(receiver, "GET MODEL").toSender, refused);
      continue;
    }
    // The model is padded to 32 characters, one more than the 31 of names and device ids, so
    // padded() does not fit here.
    EXPECT_EQ(answer(receiver, "GET MODEL").toSender,
              std::vector<std::string>{"< REP MODEL {" + c.model + std::string(32 - c.model.size(), ' ') + "} >"});
  }
  ShureReceiver receiver = emulatedShure(ShureFamily::slxd, 2, "Palco A");
  EXPECT_EQ(answer(receiver, "GET DEVICE_ID").toSender,
            std::vector<std::string>{"< REP DEVICE_ID " + padded("Palco A") + " >"});
  EXPECT_EQ(answer(receiver, "GET RF_BAND").toSender, std::vector<std::string>{"< REP RF_BAND {G58} >"});
  EXPECT_EQ(answer(receiver, "GET FW_VER").toSender, std::vector<std::string>{"< REP FW_VER {2.4.10.0} >"});
}

// A change that is taken goes to everyone and leaves toSender empty, since the sender hears it
// with the others. A refused one goes to the sender alone and leaves the channel as it was.
TEST(EmulatedShure, TuningIsReportedToEveryoneOrRefusedOutsideTheBandAndStep) {
  struct Case {
    std::string description;
    ShureFamily family;
    std::string command;
    std::vector<std::string> toEveryone;  // empty: refused
    int64_t tunedKHz;                     // channel 1 afterwards
  };
  // The refusals each break one rule. 470100 is on a 25 kHz step but below the band; 480010 is
  // inside the band but 10 kHz past a step; 520000 is too high for SLX-D in G58 although ULX-D in
  // G50 takes it; braces make the value no number. In the reports after a change, SLX-D shows
  // dashes for group and channel, and QLX-D writes them without the braces it uses in its GET
  // report.
  const Case cases[] = {
      {"SLX-D reports group and channel first",
       ShureFamily::slxd,
       "SET 1 FREQUENCY 480000",
       {"< REP 1 GROUP_CHANNEL {--,--} >", "< REP 1 FREQUENCY 0480000 >"},
       480000},
      {"ULX-D reports the frequency alone, in 6 digits",
       ShureFamily::ulxd,
       "SET 1 FREQUENCY 480000",
       {"< REP 1 FREQUENCY 480000 >"},
       480000},
      {"QLX-D reports group and channel after the frequency",
       ShureFamily::qlxd,
       "SET 1 FREQUENCY 480000",
       {"< REP 1 FREQUENCY 480000 >", "< REP 1 GROUP_CHAN 1,01 >"},
       480000},
      {"Axient Digital at the top of its band",
       ShureFamily::axient,
       "SET 1 FREQUENCY 615875",
       {"< REP 1 FREQUENCY 0615875 >"},
       615875},
      {"ULX-D inside its G50 band",
       ShureFamily::ulxd,
       "SET 1 FREQUENCY 520000",
       {"< REP 1 FREQUENCY 520000 >"},
       520000},
      {"SLX-D above its G58 band", ShureFamily::slxd, "SET 1 FREQUENCY 520000", {}, 472125},
      {"below the band", ShureFamily::ulxd, "SET 1 FREQUENCY 470100", {}, 472125},
      {"off the 25 kHz step", ShureFamily::ulxd, "SET 1 FREQUENCY 480010", {}, 472125},
      {"not a number", ShureFamily::ulxd, "SET 1 FREQUENCY {480000}", {}, 472125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    ShureReceiver receiver = emulatedShure(c.family, 2, "Palco");
    ShureAnswer answered = answer(receiver, c.command);
    EXPECT_EQ(answered.toEveryone, c.toEveryone);
    // Follows from the row: no frames for everyone means a refusal is expected, otherwise the
    // sender gets nothing of its own.
    EXPECT_EQ(answered.toSender, c.toEveryone.empty() ? refused : std::vector<std::string>{});
    // Channels are looked up by their number from 1, as in the commands, not by a position from 0.
    EXPECT_EQ(receiver.channels.at(1).freqKHz, c.tunedKHz);
  }
  // The frequency is good for ULX-D, so it is the missing channel 2 that gets this refused.
  ShureReceiver oneChannel = emulatedShure(ShureFamily::ulxd, 1, "Palco");
  EXPECT_EQ(answer(oneChannel, "SET 2 FREQUENCY 480000").toSender, refused);
}

TEST(EmulatedShure, ANameIsStoredAndReportedPaddedToEveryone) {
  ShureReceiver receiver = emulatedShure(ShureFamily::slxd, 2, "Palco");
  // The braces hold a name with a space together as one value; they are not part of what is
  // stored.
  ShureAnswer answered = answer(receiver, "SET 2 CHAN_NAME {Acao Pri}");
  EXPECT_TRUE(answered.toSender.empty());
  EXPECT_EQ(answered.toEveryone, std::vector<std::string>{"< REP 2 CHAN_NAME " + padded("Acao Pri") + " >"});
  // Stored without padding. The spaces up to 31 are added when a frame is written, so the stored
  // name can be compared directly.
  EXPECT_EQ(receiver.channels.at(2).name, "Acao Pri");
}

// Tries the ways a receiver can be told to mishandle a SET. The command itself is valid in each
// row, so what comes back is due to the chosen behaviour and not to the value.
TEST(EmulatedShure, BrokenReceiversAnswerChangesTheirOwnWay) {
  struct Case {
    std::string description;
    FrequencyAnswer frequency;
    NameAnswer name;
    std::string command;
    // In the order toSender, toEveryone, dropConnection.
    ShureAnswer expected;
  };
  // A receiver that stays on its frequency answers the sender with the old value, 0472125, and
  // tells nobody else. Ignoring gives no frame and keeps the connection; dropping gives no frame
  // either and differs only in the flag.
  const Case cases[] = {
      {"stays on its frequency",
       FrequencyAnswer::stay,
       NameAnswer::store,
       "SET 1 FREQUENCY 480000",
       {{"< REP 1 FREQUENCY 0472125 >"}, {}, false}},
      {"refuses the frequency",
       FrequencyAnswer::refuse,
       NameAnswer::store,
       "SET 1 FREQUENCY 480000",
       {refused, {}, false}},
      {"ignores the frequency", FrequencyAnswer::ignore, NameAnswer::store, "SET 1 FREQUENCY 480000", {{}, {}, false}},
      {"drops the connection",
       FrequencyAnswer::dropConnection,
       NameAnswer::store,
       "SET 1 FREQUENCY 480000",
       {{}, {}, true}},
      {"refuses the name", FrequencyAnswer::tune, NameAnswer::refuse, "SET 1 CHAN_NAME {Voz}", {refused, {}, false}},
      {"ignores the name", FrequencyAnswer::tune, NameAnswer::ignore, "SET 1 CHAN_NAME {Voz}", {{}, {}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    ShureReceiver receiver = emulatedShure(ShureFamily::slxd, 1, "Palco");
    // The two behaviours are set apart from each other, so a row that breaks one leaves the other
    // at its normal value, tune or store.
    receiver.frequencyAnswer = c.frequency;
    receiver.nameAnswer = c.name;
    ShureAnswer answered = answer(receiver, c.command);
    EXPECT_EQ(answered.toSender, c.expected.toSender);
    EXPECT_EQ(answered.toEveryone, c.expected.toEveryone);
    EXPECT_EQ(answered.dropConnection, c.expected.dropConnection);
    // Whatever was answered, the channel must still have its first frequency and name: none of
    // these behaviours may store the change.
    EXPECT_EQ(receiver.channels.at(1).freqKHz, 472125);
    EXPECT_EQ(receiver.channels.at(1).name, "Mic 1");
  }
}

// The rates belong to the caller, who passes the same map to every command; the receiver is not
// where they are looked up here.
TEST(EmulatedShure, MeterRateIsKeptPerChannelAndEchoed) {
  ShureReceiver receiver = emulatedShure(ShureFamily::slxd, 2, "Palco");
  MeterRates rates;
  EXPECT_EQ(answerCommand(receiver, shure::tokens("SET 1 METER_RATE 01000"), rates).toSender,
            std::vector<std::string>{"< REP 1 METER_RATE 01000 >"});
  // A rate may be sent with fewer digits; the echo is written with five, so 250 comes back as
  // 00250.
  EXPECT_EQ(answerCommand(receiver, shure::tokens("SET 2 METER_RATE 250"), rates).toSender,
            std::vector<std::string>{"< REP 2 METER_RATE 00250 >"});
  EXPECT_EQ(rates, (MeterRates{{1, 1000}, {2, 250}}));
  // Rate 0 takes the channel out of the map instead of storing 0, so a channel in the map is one
  // with a rate running.
  answerCommand(receiver, shure::tokens("SET 1 METER_RATE 00000"), rates);
  EXPECT_EQ(rates, (MeterRates{{2, 250}}));
  // A refused channel must not leave an entry behind, which the next line checks.
  EXPECT_EQ(answerCommand(receiver, shure::tokens("SET 3 METER_RATE 01000"), rates).toSender, refused);
  EXPECT_EQ(rates, (MeterRates{{2, 250}}));
}

TEST(EmulatedShure, ChangesOfItsOwnAreReportedInTheFamilysWords) {
  struct Case {
    ShureFamily family;
    std::vector<std::string> reported;
  };
  // Read in order, both lists tell of a bar lost, mute pressed, the transmitter gone, the
  // transmitter back and one more bar lost. While it is gone the battery reads 255 and 65535; when
  // it returns the bars are 004 again, the count from before and not the full 005. SLX-D+ also
  // sends both of its slots whenever the link changes, with models padded to 10 characters.
  const Case cases[] = {
      {ShureFamily::ulxd,
       {"< REP 1 BATT_BARS 004 >", "< REP 1 TX_MUTE_BUTTON_STATUS PRESSED >", "< REP 1 TX_TYPE UNKN >",
        "< REP 1 BATT_BARS 255 >", "< REP 1 BATT_RUN_TIME 65535 >", "< REP 1 TX_TYPE ULXD2 >",
        "< REP 1 BATT_BARS 004 >", "< REP 1 BATT_RUN_TIME 00285 >", "< REP 1 BATT_BARS 003 >"}},
      // SLX-D+ tells by the slot's link; the model stays that of the paired transmitter.
      {ShureFamily::slxdPlus,
       {"< REP 1 TX_BATT_BARS 004 >", "< REP 1 TX_MUTE_BUTTON_STATUS PRESSED >", "< REP 1 LINK_STATUS 1 offline >",
        "< REP 1 SLOT_TX_MODEL 1 {SLXD1+    } >", "< REP 1 LINK_STATUS 2 offline >",
        "< REP 1 SLOT_TX_MODEL 2 {          } >", "< REP 1 TX_MODEL SLXD1+ >", "< REP 1 TX_BATT_BARS 255 >",
        "< REP 1 TX_BATT_MINS 65535 >", "< REP 1 LINK_STATUS 1 online >", "< REP 1 SLOT_TX_MODEL 1 {SLXD1+    } >",
        "< REP 1 LINK_STATUS 2 offline >", "< REP 1 SLOT_TX_MODEL 2 {          } >", "< REP 1 TX_MODEL SLXD1+ >",
        "< REP 1 TX_BATT_BARS 004 >", "< REP 1 TX_BATT_MINS 00285 >", "< REP 1 TX_BATT_BARS 003 >"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialectOf(c.family).family);
    // The steps go round the channels: five rounds, and channel 1's reports of them.
    ShureReceiver receiver = emulatedShure(c.family, 1, "Palco");
    std::vector<std::string> reported;
    // Counting by the receiver's real number of channels gives channel 1 its five turns even when
    // the model has more channels than were asked.
    for (uint64_t step = 0; step < 5 * receiver.channels.size(); ++step) {
      // The space after the 1 is part of the match, so a channel number that merely begins with 1
      // does not pass.
      for (const auto& frame : spontaneousChange(receiver, step))
        if (frame.starts_with("< REP 1 ")) reported.push_back(frame);
    }
    EXPECT_EQ(reported, c.reported);
  }
}

// Switching a transmitter off changes only what comes from it: model, battery and levels. Name,
// frequency, group and channel are the receiver's own and stay in the report.
TEST(EmulatedShure, ATransmitterThatIsOffReadsUnknownBatteryAndNoAntennaUntilItIsBack) {
  struct Case {
    ShureFamily family;
    std::vector<std::string> whileOff;  // «GET 1 ALL»
    std::string battery;                // the single property asked
    std::vector<std::string> batteryWhileOff;
    // ULX-D and Axient Digital show no antenna as XX; the SLX-D frame has no antenna field, so its
    // levels just read 000.
    std::string sampleWhileOff;
  };
  const std::string name = "< REP 1 CHAN_NAME " + padded("Mic 1") + " >";
  // Unknown is told by the highest value a field can have, 255 for the bars and 65535 for the
  // minutes, while levels go to 000. The words for the model differ: UNKNOWN, but UNKN in ULX-D.
  const Case cases[] = {
      {ShureFamily::slxd,
       {name, "< REP 1 FREQUENCY 0472125 >", "< REP 1 GROUP_CHANNEL {1,01} >", "< REP 1 TX_MODEL UNKNOWN >",
        "< REP 1 TX_BATT_BARS 255 >", "< REP 1 TX_BATT_MINS 65535 >", "< REP 1 RSSI 000 >"},
       "GET 1 TX_BATT_MINS",
       {"< REP 1 TX_BATT_MINS 65535 >"},
       "< SAMPLE 1 ALL 000 000 000 >"},
      {ShureFamily::ulxd,
       {name, "< REP 1 FREQUENCY 472125 >", "< REP 1 GROUP_CHAN {1,01} >", "< REP 1 TX_TYPE UNKN >",
        "< REP 1 BATT_BARS 255 >", "< REP 1 BATT_RUN_TIME 65535 >", "< REP 1 AUDIO_LVL 000 >",
        "< REP 1 RX_RF_LVL 000 >"},
       "GET 1 BATT_BARS",
       {"< REP 1 BATT_BARS 255 >"},
       "< SAMPLE 1 ALL XX 000 000 >"},
      {ShureFamily::axient,
       {name, "< REP 1 FREQUENCY 0472125 >", "< REP 1 GROUP_CHANNEL {1,01} >", "< REP 1 TX_MODEL UNKNOWN >",
        "< REP 1 TX_BATT_BARS 255 >", "< REP 1 TX_BATT_MINS 65535 >", "< REP 1 AUDIO_LEVEL_PEAK 000 >",
        "< REP 1 RSSI 1 000 >"},
       "GET 1 TX_BATT_BARS",
       {"< REP 1 TX_BATT_BARS 255 >"},
       "< SAMPLE 1 ALL 000 000 000 000 XX 000 000 000 000 >"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialectOf(c.family).family);
    ShureReceiver receiver = emulatedShure(c.family, 2, "Palco");
    // Taken before anything is switched off, these four are the measure for the other channel and
    // for channel 1 once it is back.
    std::string sampleWhileOn = sampleFrame(receiver, 1);
    auto reportWhileOn = answer(receiver, "GET 1 ALL").toSender;
    auto otherChannel = answer(receiver, "GET 2 ALL").toSender;
    std::string otherSample = sampleFrame(receiver, 2);
    // Set directly on the channel, so no frames are sent; the test sees the state only through
    // what it asks afterwards.
    receiver.channels.at(1).transmitterOff = true;
    EXPECT_EQ(answer(receiver, "GET 1 ALL").toSender, c.whileOff);
    EXPECT_EQ(answer(receiver, c.battery).toSender, c.batteryWhileOff);
    EXPECT_EQ(sampleFrame(receiver, 1), c.sampleWhileOff);
    // The other channel's transmitter is still on.
    EXPECT_EQ(answer(receiver, "GET 2 ALL").toSender, otherChannel);
    EXPECT_EQ(sampleFrame(receiver, 2), otherSample);
    receiver.channels.at(1).transmitterOff = false;
    // The same report as before means the battery and levels were only hidden while off, not
    // overwritten.
    EXPECT_EQ(answer(receiver, "GET 1 ALL").toSender, reportWhileOn);
    EXPECT_EQ(sampleFrame(receiver, 1), sampleWhileOn);
  }
}

TEST(EmulatedShure, SlxdPlusChannelsHaveSlotsAndAnEmptyOneReportsOnlyThatNoneIsThere) {
  ShureReceiver receiver = emulatedShure(ShureFamily::slxdPlus, 2, "Palco");
  const std::vector<std::string> slotsOfPaired = {
      "< REP 1 LINK_STATUS 1 online >", "< REP 1 SLOT_TX_MODEL 1 {SLXD1+    } >", "< REP 1 LINK_STATUS 2 offline >",
      "< REP 1 SLOT_TX_MODEL 2 {          } >"};
  // The report of a paired channel is 7 frames like those of SLX-D followed by 4 about its slots,
  // a link and a model for each of 2 slots.
  auto paired = answer(receiver, "GET 1 ALL").toSender;
  // Stops here on a short report, since the lines below index into it and start a range at its
  // eighth frame.
  ASSERT_EQ(paired.size(), 11u);
  EXPECT_EQ(paired[0], "< REP 1 CHAN_NAME " + padded("Mic 1") + " >");
  EXPECT_EQ(paired[3], "< REP 1 TX_MODEL SLXD1+ >");
  EXPECT_EQ(std::vector(paired.begin() + 7, paired.end()), slotsOfPaired);

  struct Case {
    std::string command;
    std::vector<std::string> answer;
  };
  // Slots are numbered from 1 to 2. A slot number is needed for the slot properties and refused
  // after ALL.
  const Case slots[] = {
      {"GET 1 LINK_STATUS 1", {"< REP 1 LINK_STATUS 1 online >"}},
      {"GET 1 LINK_STATUS 2", {"< REP 1 LINK_STATUS 2 offline >"}},
      {"GET 1 SLOT_TX_MODEL 1", {"< REP 1 SLOT_TX_MODEL 1 {SLXD1+    } >"}},
      {"GET 1 LINK_STATUS", refused},  // the slot is required
      {"GET 1 LINK_STATUS 3", refused},
      {"GET 1 ALL 1", refused},
  };
  for (const auto& c : slots) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(answer(receiver, c.command).toSender, c.answer);
  }

  // Emptied: only that no transmitter is there, its battery unknown, and its empty slots.
  auto emptied = pairTransmitter(receiver, 2, "");
  const std::vector<std::string> empty = {"< REP 2 TX_MODEL UNKNOWN >",
                                          "< REP 2 TX_BATT_BARS 255 >",
                                          "< REP 2 TX_BATT_MINS 65535 >",
                                          "< REP 2 LINK_STATUS 1 offline >",
                                          "< REP 2 SLOT_TX_MODEL 1 {          } >",
                                          "< REP 2 LINK_STATUS 2 offline >",
                                          "< REP 2 SLOT_TX_MODEL 2 {          } >"};
  // Unlike a transmitter that is merely off, an empty channel leaves out its name, frequency and
  // RSSI: 3 frames on the transmitter and 4 on the slots make 7.
  EXPECT_EQ(answer(receiver, "GET 2 ALL").toSender, empty);
  // What the full report leaves out is refused when asked for by itself.
  EXPECT_EQ(answer(receiver, "GET 2 CHAN_NAME").toSender, refused);
  EXPECT_EQ(answer(receiver, "GET 2 FREQUENCY").toSender, refused);
  EXPECT_EQ(emptied.size(), 7u);

  // Paired again: every connection is told of the transmitter, and the name and frequency are there when asked.
  auto reports = pairTransmitter(receiver, 2, "SLXD2+");
  // Here the slots come before the model and battery, the other way round from the answer to GET
  // ALL. Comparing the whole vector fixes that order.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "< REP 2 LINK_STATUS 1 online >", "< REP 2 SLOT_TX_MODEL 1 {SLXD2+    } >",
                         "< REP 2 LINK_STATUS 2 offline >", "< REP 2 SLOT_TX_MODEL 2 {          } >",
                         "< REP 2 TX_MODEL SLXD2+ >", "< REP 2 TX_BATT_BARS 004 >", "< REP 2 TX_BATT_MINS 00270 >"}));
  // Emptying the channel did not lose these: the name and frequency are the ones it started with.
  EXPECT_EQ(answer(receiver, "GET 2 CHAN_NAME").toSender,
            std::vector<std::string>{"< REP 2 CHAN_NAME " + padded("Mic 2") + " >"});
  EXPECT_EQ(answer(receiver, "GET 2 FREQUENCY").toSender, std::vector<std::string>{"< REP 2 FREQUENCY 0474125 >"});
}

TEST(EmulatedShure, SlxdPlusStartsItsMeterFramesAfterRefusingTheFullQuery) {
  struct Case {
    ShureFamily family;
    MeterRates after;
  };
  // Plain SLX-D answers the query and starts nothing. SLX-D+ refuses it, and still both channels
  // are left with a rate of 1000.
  const Case cases[] = {
      {ShureFamily::slxdPlus, {{1, 1000}, {2, 1000}}},
      {ShureFamily::slxd, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialectOf(c.family).family);
    ShureReceiver receiver = emulatedShure(c.family, 2, "Palco");
    MeterRates rates;
    // The reply is not looked at; what matters is the side effect on the caller's rates.
    answerCommand(receiver, shure::tokens("GET 0 ALL"), rates);
    EXPECT_EQ(rates, c.after);
  }
}

// This family has no channels whatever number was asked, so commands that are good for the other
// families have nothing to act on. Only the properties of the device are answered.
TEST(EmulatedShure, ConferencingGearAnswersItsIdentityAndRefusesEveryChannelCommand) {
  ShureReceiver device = emulatedShure(ShureFamily::mxa, 2, "Sala");
  EXPECT_TRUE(device.channels.empty());
  EXPECT_EQ(answer(device, "GET MODEL").toSender,
            std::vector<std::string>{"< REP MODEL {MXA910" + std::string(26, ' ') + "} >"});
  EXPECT_EQ(answer(device, "GET DEVICE_ID").toSender,
            std::vector<std::string>{"< REP DEVICE_ID " + padded("Sala") + " >"});
  // Holds the query for all channels, reads and sets of channel 1, and RF_BAND, which a device
  // without radio refuses as well.
  for (const std::string command : {"GET 0 ALL", "GET 1 ALL", "GET 1 CHAN_NAME", "SET 1 FREQUENCY 480000",
                                    "SET 1 METER_RATE 01000", "GET RF_BAND"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(answer(device, command).toSender, refused);
  }
}

TEST(EmulatedShure, MeterFramesFollowTheFamilysLayout) {
  struct Case {
    ShureFamily family;
    std::string first;   // channel 1, strongest on antenna A
    std::string second;  // channel 2, strongest on antenna B
  };
  // Channel 2 is a little weaker than channel 1, so mixed-up channels would show. ULX-D puts
  // antenna and RF before audio, SLX-D puts RF last. Axient Digital gives a pair of numbers for
  // each antenna: 072 against 063 on channel 1, 060 against 069 on channel 2.
  const Case cases[] = {
      {ShureFamily::slxd, "< SAMPLE 1 ALL 099 087 072 >", "< SAMPLE 2 ALL 098 086 069 >"},
      {ShureFamily::ulxd, "< SAMPLE 1 ALL AX 080 029 >", "< SAMPLE 2 ALL XB 077 028 >"},
      {ShureFamily::qlxd, "< SAMPLE 1 ALL AX 080 029 >", ""},  // a QLXD4 has one channel
      {ShureFamily::axient, "< SAMPLE 1 ALL 005 031 099 087 AB 003 072 003 063 >",
       "< SAMPLE 2 ALL 005 031 098 086 AB 003 060 003 069 >"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialectOf(c.family).family);
    ShureReceiver receiver = emulatedShure(c.family, 2, "Palco");
    EXPECT_EQ(sampleFrame(receiver, 1), c.first);
    // A row without a second frame claims that the receiver has no channel 2. The test stops if
    // that is wrong, before a frame is asked of a channel that is not there.
    ASSERT_EQ(receiver.channels.contains(2), !c.second.empty());
    if (!c.second.empty()) {
      EXPECT_EQ(sampleFrame(receiver, 2), c.second);
    }
  }
}

}  // namespace
}  // namespace lintera::sim
