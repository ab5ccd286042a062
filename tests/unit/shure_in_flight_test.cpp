// Which command a Shure reply answers: only the oldest one waiting, and only with its own answer.

#include "drivers/shure/in_flight.h"

#include <gtest/gtest.h>

namespace lintera::shure {
namespace {

// Sends command strings to an InFlight, offers it replies one by one and compares what they
// settle, written as text, with the expected text. The table test takes each row from sending
// through replies to the loss of the connection, so every command sent must turn up once in one of
// its two expected texts. The deadline test moves the clock by hand through expire, and the last
// test checks commandsIn, which the other two use to build their commands. The ids in the
// expectations rely on a new InFlight numbering its commands from 1.
constexpr int64_t deadline = 1000;

// Settled outcomes written as "id:outcome[:value]" for short tables.
std::string text(const std::vector<Settled>& settled) {
  std::string all;
  for (const auto& each : settled) {
    // Indexed by the numeric value of the outcome, so the order here must follow the enumerators
    // of Outcome, and a new one needs its name added.
    static const char* names[] = {"answered", "other", "refused", "unanswered", "lost"};
    all += (all.empty() ? "" : " ") + std::to_string(each.id) + ":" + names[static_cast<int>(each.outcome)];
    // An empty value drops its colon too, which gives "1:lost" rather than "1:lost:".
    if (!each.value.empty()) all += ":" + each.value;
  }
  return all;
}

// A refusal has channel 0, an empty property and the value ERR. The empty property tells it from a
// DEVICE_ID that happens to read ERR.
struct Reply {
  int ch;
  std::string property;
  std::string value;
};

struct Case {
  std::string what;
  std::string sent;             // command string; ids count from 1 in wire order
  std::vector<Reply> replies;   // as the reply handling offers them
  std::string settled;          // everything settled by the replies, in order
  std::string settledAtTheEnd;  // what the loss of the connection settles afterwards
};

TEST(ShureInFlight, ARefusalOrAnAnswerSettlesOnlyItsOwnCommand) {
  // Set values match by number but are reported as received: 500000 is answered by 0500000. When a
  // reply matches a later command, the older ones come out first as unanswered.
  const Case cases[] = {
      {"a refusal answers the oldest command",
       "< GET 1 TX_BATT_BARS >< SET 1 FREQUENCY 500000 >",
       {{0, "", "ERR"}, {1, "FREQUENCY", "0500000"}},
       "1:refused 2:answered:0500000",
       ""},
      {"the echo of a set, leading zeros and all",
       "< SET 2 FREQUENCY 524125 >",
       {{2, "GROUP_CHANNEL", "{--,--}"}, {2, "FREQUENCY", "0524125"}},
       "1:answered:0524125",
       ""},
      {"an older frequency reported meanwhile does not answer the set",
       "< SET 1 FREQUENCY 500000 >",
       {{1, "FREQUENCY", "0480000"}, {1, "FREQUENCY", "0500000"}},
       "1:answered:0500000",
       ""},
      {"a set answered with another value only",
       "< SET 1 FREQUENCY 500000 >",
       {{1, "FREQUENCY", "0480000"}},
       "",
       "1:lost"},
      {"a pushed report between a poll and its answer is data",
       "< GET 1 BATT_BARS >< SET 1 CHAN_NAME {Voz} >",
       {{1, "TX_MUTE_BUTTON_STATUS", "PRESSED"}, {1, "BATT_BARS", "004"}, {1, "CHAN_NAME", "{Voz    }"}},
       "1:answered:004 2:answered:{Voz    }",
       ""},
      {"the echo of a later set settles the commands before it",
       "< GET 1 BATT_BARS >< SET 1 FREQUENCY 500000 >",
       {{1, "FREQUENCY", "0500000"}},
       "1:unanswered 2:answered:0500000",
       ""},
      {"a refusal after the whole channel report is the next command's",
       "< GET 1 ALL >< SET 1 FREQUENCY 999000 >",
       {{1, "CHAN_NAME", "{Mic 1}"}, {1, "FREQUENCY", "0472125"}, {0, "", "ERR"}},
       "1:answered:{Mic 1} 2:refused",
       ""},
      {"the full query is answered by any channel", "< GET 0 ALL >", {{3, "CHAN_NAME", "{x}"}}, "1:answered:{x}", ""},
      {"the full query refused",
       "< GET 0 ALL >< GET 1 ALL >",
       {{0, "", "ERR"}, {1, "FREQUENCY", "1"}},
       "1:refused 2:answered:1",
       ""},
      {"the receiver's own properties",
       "< GET MODEL >< GET RF_BAND >< GET FW_VER >",
       {{0, "MODEL", "ULXD4D"}, {0, "", "ERR"}, {0, "FW_VER", "2.7.6.0"}},
       "1:answered:ULXD4D 2:refused 3:answered:2.7.6.0",
       ""},
      {"a refusal with nothing waiting settles nothing", "", {{0, "", "ERR"}}, "", ""},
      {"what the connection's end leaves", "< GET 1 ALL >< SET 1 CHAN_NAME {A} >", {}, "", "1:lost 2:lost"},
      {"a receiver's own value that reads ERR is a value",
       "< GET DEVICE_ID >< SET 1 FREQUENCY 500000 >",
       {{0, "DEVICE_ID", "ERR"}, {0, "", "ERR"}},
       "1:answered:ERR 2:refused",
       ""},
      {"a late refusal is the command's that was sent first, however long ago",
       "< SET 1 FREQUENCY 999000 >< SET 1 FREQUENCY 500000 >",
       {{0, "", "ERR"}, {1, "FREQUENCY", "0500000"}},
       "1:refused 2:answered:0500000",
       ""},
      {"a reply that is the receiver's last word ERR",
       "< SET 1 CHAN_NAME {A} >",
       {{1, "CHAN_NAME", "ERR"}},
       "1:refused",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InFlight inFlight;
    for (auto& command : commandsIn(c.sent)) inFlight.sent(command, deadline);
    std::vector<Settled> settled;
    for (const auto& reply : c.replies) {
      auto some = inFlight.reply(reply.ch, reply.property, reply.value);
      // One reply can settle several commands, so the results are joined in order before the
      // comparison.
      settled.insert(settled.end(), some.begin(), some.end());
    }
    EXPECT_EQ(text(settled), c.settled);
    // Must come before the check for empty, since lose() is what settles the commands still
    // waiting.
    EXPECT_EQ(text(inFlight.lose()), c.settledAtTheEnd);
    EXPECT_TRUE(inFlight.empty());
  }
}

TEST(ShureInFlight, ACommandPastItsDeadlineNoLongerHoldsUpTheOthers) {
  InFlight inFlight;
  inFlight.sent(commandsIn("< SET 1 FREQUENCY 500000 >")[0], 100);
  inFlight.sent(commandsIn("< GET 1 TX_TYPE >")[0], 300);
  EXPECT_EQ(inFlight.otherValueSeen(1), std::nullopt);
  // 480000 is not the 500000 that was set, so nothing is settled, but the value is kept for
  // command 1.
  EXPECT_TRUE(inFlight.reply(1, "FREQUENCY", "480000").empty());
  EXPECT_EQ(inFlight.otherValueSeen(1), "480000");
  EXPECT_EQ(inFlight.otherValueSeen(2), std::nullopt);
  EXPECT_EQ(text(inFlight.expire(99)), "");
  // The deadline itself counts as past: 99 settles nothing, 100 does. Command 2, due at 300,
  // stays.
  EXPECT_EQ(text(inFlight.expire(100)), "1:other:480000");
  EXPECT_EQ(inFlight.otherValueSeen(1), std::nullopt) << "no longer waiting";
  EXPECT_EQ(text(inFlight.reply(1, "TX_TYPE", "{ULXD2}")), "2:answered:{ULXD2}");
}

TEST(ShureInFlight, ReadsTheCommandsOfACommandString) {
  auto commands = commandsIn("< GET MODEL >< GET 0 ALL >< SET 3 CHAN_NAME {Voz 1} >< SET 1 METER_RATE 01000 >");
  // Stops the test here, because the indexing below needs four commands.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].property, "MODEL");
  EXPECT_EQ(commands[0].ch, 0);
  EXPECT_EQ(commands[1].property, "ALL");
  EXPECT_TRUE(commands[2].set);
  EXPECT_EQ(commands[2].ch, 3);
  // The braces go and the inner space stays, while the number below keeps its leading zero.
  EXPECT_EQ(commands[2].value, "Voz 1");
  EXPECT_EQ(commands[3].value, "01000");
}

}  // namespace
}  // namespace lintera::shure
