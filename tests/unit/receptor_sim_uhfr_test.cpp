// The emulator's UHF-R: its answers to «* ... *» frames, its meter reports, and its command line.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "receptor_sim/command_line.h"
#include "receptor_sim/uhfr_receiver.h"

namespace lintera::sim {
namespace {

// The channel count decides the model: 1 gives a UR4S, 2 gives a UR4D, and asking for 4 is cut to
// the two channels of a UR4D. Each model also carries its own device class.
TEST(EmulatedUhfr, IsAUr4sWithOneChannelOrAUr4dWithTwo) {
  struct Case {
    int asked;
    std::string model;
    size_t channels;
  };
  for (const Case& c : {Case{1, "UR4S", 1}, Case{2, "UR4D", 2}, Case{4, "UR4D", 2}}) {
    SCOPED_TRACE(c.asked);
    UhfrReceiver receiver = emulatedUhfr(c.asked, "127.0.0.9");
    EXPECT_EQ(receiver.model, c.model);
    EXPECT_EQ(receiver.channels.size(), c.channels);
  }
  EXPECT_EQ(emulatedUhfr(1, "10.0.0.9").deviceClass, "CCB8A40C-E139-11DF-94A5-0015C5F3F612");
  EXPECT_EQ(emulatedUhfr(2, "10.0.0.9").deviceClass, "CCB8DB5C-E139-11DF-8A4C-0015C5F3F612");
}

TEST(EmulatedUhfr, AnswersEveryQuestionOfADatagramInOne) {
  // Channel 2 has its transmitter off so that its TX_BAT is answered with U, where channel 1 gives
  // 4.
  UhfrReceiver receiver = emulatedUhfr(2, "10.0.0.9");
  receiver.channels[1].transmitterOn = false;
  struct Case {
    std::string description;
    std::string datagram;
    std::string answer;
  };
  // Replies keep the order of the questions and are joined with one space, whether the questions
  // touched or stood apart. Whatever has no answer gives empty text, not an error frame.
  const Case cases[] = {
      {"a name with spaces", "* GET 1 CHAN_NAME *", "* REPORT 1 CHAN_NAME UHF R 9-1 *"},
      {"several questions", "* GET 1 FREQUENCY ** GET 1 GROUP_CHAN * * GET 1 TX_BAT *",
       "* REPORT 1 FREQUENCY 519500 * * REPORT 1 GROUP_CHAN 01,01 * * REPORT 1 TX_BAT 4 *"},
      {"no transmitter", "* GET 2 TX_BAT *", "* REPORT 2 TX_BAT U *"},
      {"no such channel", "* GET 3 TX_BAT *", ""},
      {"no such item", "* GET 1 MODEL *", ""},
      {"a change, which no source shows answered", "* SET 1 FREQUENCY 530000 *", ""},
      {"a frame cut off", "* GET 1 TX_BAT", ""},
      {"the TCP families' framing", "< GET 1 CHAN_NAME >", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    UhfrReply reply = respondUhfr(receiver, c.datagram);
    EXPECT_EQ(reply.text, c.answer);
    EXPECT_TRUE(reply.meters.empty());
  }
}

TEST(EmulatedUhfr, MeterReportsAreAskedAndStoppedPerChannel) {
  UhfrReceiver receiver = emulatedUhfr(2, "10.0.0.9");
  // One datagram mixes three cases: 034 becomes a request with 34 steps, STOP becomes a request
  // whose steps are empty, and channel 3, which does not exist, adds nothing. That leaves two
  // entries, and none has reply text.
  UhfrReply reply = respondUhfr(receiver, "* METER 1 ALL 034 * * METER 2 ALL STOP * * METER 3 ALL 003 *");
  EXPECT_EQ(reply.text, "");
  ASSERT_EQ(reply.meters.size(), 2u);
  EXPECT_EQ(reply.meters[0].ch, 1);
  EXPECT_EQ(reply.meters[0].steps, 34);
  EXPECT_EQ(reply.meters[1].ch, 2);
  EXPECT_FALSE(reply.meters[1].steps.has_value());
  // A step count of 000 is dropped altogether, so it cannot be mistaken for STOP, which does leave
  // an entry.
  EXPECT_TRUE(respondUhfr(receiver, "* METER 1 ALL 000 *").meters.empty());

  EXPECT_EQ(uhfrSample(receiver.channels[0]), "* SAMPLE 1 ALL A 062 000 4 031 *");
  // Only the transmitter changes between the two samples: A becomes X, the battery becomes U, and
  // the level fields go from 062 and 031 to 100 and 000.
  receiver.channels[0].transmitterOn = false;
  EXPECT_EQ(uhfrSample(receiver.channels[0]), "* SAMPLE 1 ALL X 100 000 U 000 *");
}

TEST(EmulatedUhfr, CommandLineTakesUhfrAndWhereItAnswers) {
  auto parsed = parseCommandLine(
      {"--shure", "uhfr@127.0.0.5", "--shure", "slxd@127.0.0.6", "--channels", "1", "--uhfr-reply-port", "2202"});
  // The complaint is printed on failure, and the test stops here because the checks below index
  // into the receivers.
  ASSERT_EQ(parsed.outcome, CommandLine::Outcome::run) << parsed.complaint;
  ASSERT_EQ(parsed.settings.receivers.size(), 2u);
  EXPECT_TRUE(parsed.settings.receivers[0].uhfr);
  EXPECT_FALSE(parsed.settings.receivers[0].shure.has_value());
  EXPECT_EQ(portOf(parsed.settings.receivers[0]), 2202);
  EXPECT_FALSE(parsed.settings.receivers[1].uhfr);
  EXPECT_EQ(parsed.settings.uhfrReplyPort, 2202);

  // Without the option the reply port stays unset rather than zero; an explicit 0 is refused, and
  // so is a fault aimed at a UHF-R address.
  EXPECT_FALSE(parseCommandLine({"--shure", "uhfr@127.0.0.5"}).settings.uhfrReplyPort.has_value());
  EXPECT_EQ(parseCommandLine({"--shure", "uhfr@127.0.0.5", "--uhfr-reply-port", "0"}).outcome,
            CommandLine::Outcome::invalid);
  EXPECT_EQ(parseCommandLine({"--shure", "uhfr@127.0.0.5", "--fault", "drop=3@127.0.0.5"}).outcome,
            CommandLine::Outcome::invalid);
}

}  // namespace
}  // namespace lintera::sim
