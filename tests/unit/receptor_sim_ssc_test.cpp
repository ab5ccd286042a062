// The emulated Sennheiser EW-DX receiver: its replies to SSC queries, sets and
// subscriptions, and the notifications of its subscriptions.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "receptor_sim/ssc_receiver.h"
#include "receptor_sim/ssc_subscriptions.h"

namespace lintera::sim {
namespace {
using namespace std::chrono_literals;

// One datagram and the exact text expected back. No value in reply means that nothing is sent,
// which is not the same as an empty answer.
struct AnswerCase {
  std::string description;
  std::string datagram;
  std::optional<std::string> reply;
};

// Asks each question of a fresh receiver, so the rows do not depend on their order. The flag
// decides whether tx2 is linked, for the rows about a missing transmitter.
void expectAnswers(const std::vector<AnswerCase>& cases, bool secondTransmitterLinked = true) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SscReceiver receiver = emulatedSsc(2, "Palco");
    // Positions count from 0 here, unlike in the paths: channels[1] is rx2, and its transmitter is
    // tx2.
    receiver.channels[1].transmitterOn = secondTransmitterLinked;
    EXPECT_EQ(answerSsc(receiver, c.datagram), c.reply);
  }
}

// A null asks for a value, and on a node for everything below it. The reply repeats the path
// around the value, with the keys of each object in alphabetical order, whatever the order asked;
// the texts are compared exactly, so that order matters.
TEST(EmulatedSsc, AnswersExactlyThePathsAsked) {
  expectAnswers({
      {"identity and name", R"({"device":{"identity":{"product":null},"name":null}})",
       R"({"device":{"identity":{"product":"EWDX2CHD"},"name":"Palco"}})"},
      {"probe", R"({"device":{"identity":{"product":null}}})", R"({"device":{"identity":{"product":"EWDX2CHD"}}})"},
      {"version and serial", R"({"device":{"identity":{"serial":null,"version":null}}})",
       R"({"device":{"identity":{"serial":"1234567890","version":"3.6.0"}}})"},
      {"a whole node", R"({"device":{"identity":null}})",
       R"({"device":{"identity":{"product":"EWDX2CHD","serial":"1234567890","vendor":"Sennheiser","version":"3.6.0"}}})"},
      {"channel", R"({"rx2":{"frequency":null,"name":null}})", R"({"rx2":{"frequency":476200,"name":"Mic 2"}})"},
      {"one member of a channel", R"({"rx2":{"name":null}})", R"({"rx2":{"name":"Mic 2"}})"},
      {"meter", R"({"m":{"rx1":{"rssi":null}}})", R"({"m":{"rx1":{"rssi":-54.5}}})"},
      {"every meter of a channel", R"({"m":{"rx1":null}})",
       R"({"m":{"rx1":{"af":-30,"divi":1,"rsqi":100,"rssi":-54.5}}})"},
      {"battery", R"({"mates":{"tx1":{"battery":{"gauge":null,"lifetime":null}}}})",
       R"({"mates":{"tx1":{"battery":{"gauge":80,"lifetime":450}}}})"},
      {"transmitter type, battery type and warnings",
       R"({"mates":{"tx1":{"battery":{"type":null},"type":null,"warnings":null}}})",
       R"({"mates":{"tx1":{"battery":{"type":"Battery"},"type":"SKM","warnings":[]}}})"},
      {"an empty object", "{}", std::nullopt},
      {"the transaction id is echoed", R"({"osc":{"xid":12},"rx1":{"name":null}})",
       R"({"osc":{"xid":12},"rx1":{"name":"Mic 1"}})"},
  });
}

// The error sits at the first node that does not exist: two members asked of rx3 give one 404 at
// rx3, while mute on rx1 gives its 404 at mute. One unknown path spoils the message, and the
// values of the known paths are not sent. A datagram that is no JSON object has no path to blame,
// so its 400 stands alone without one.
TEST(EmulatedSsc, RefusesAPathItDoesNotKnowAtItsFirstMissingNodeAndTheMessageWhole) {
  expectAnswers({
      {"a channel it does not have", R"({"rx3":{"frequency":null,"name":null}})",
       R"({"osc":{"error":[{"rx3":[404,{"desc":"not found"}]}]}})"},
      {"a member of a channel it does not have", R"({"rx1":{"mute":null}})",
       R"({"osc":{"error":[{"rx1":{"mute":[404,{"desc":"not found"}]}}]}})"},
      {"below a leaf", R"({"rx1":{"name":{"first":null}}})",
       R"({"osc":{"error":[{"rx1":{"name":{"first":[404,{"desc":"not found"}]}}}]}})"},
      {"deep in the identity", R"({"device":{"identity":{"colour":null}}})",
       R"({"osc":{"error":[{"device":{"identity":{"colour":[404,{"desc":"not found"}]}}}]}})"},
      {"a meter it does not have", R"({"m":{"rx3":{"rssi":null}}})",
       R"({"osc":{"error":[{"m":{"rx3":[404,{"desc":"not found"}]}}]}})"},
      {"a channel key in capitals", R"({"RX1":{"frequency":null}})",
       R"({"osc":{"error":[{"RX1":[404,{"desc":"not found"}]}]}})"},
      {"known and unknown paths in one message", R"({"device":{"name":null},"rx1":{"name":null,"mute":null}})",
       R"({"osc":{"error":[{"rx1":{"mute":[404,{"desc":"not found"}]}}]}})"},
      {"not JSON: a whole-message error", "rx1 frequency?", R"({"osc":{"error":[400,{"desc":"bad request"}]}})"},
      {"a JSON array: a whole-message error", R"([{"device":{"name":null}}])",
       R"({"osc":{"error":[400,{"desc":"bad request"}]}})"},
      {"also with an error", R"({"osc":{"xid":13},"rx3":{"name":null}})",
       R"({"osc":{"error":[{"rx3":[404,{"desc":"not found"}]}],"xid":13}})"},
      {"an osc member it does not know", R"({"osc":{"ping":null}})",
       R"({"osc":{"error":[{"osc":{"ping":[404,{"desc":"not found"}]}}]}})"},
  });
}

// An unlinked transmitter is a known path without a value, hence 424 and not 404. There is one
// error for each path asked: gauge and lifetime give two, while null on the whole of tx2 gives one
// at tx2.
TEST(EmulatedSsc, EveryFieldOfATransmitterNotLinkedIsAFailedDependency) {
  // Goes in wherever a refused path ends; the rows close as many braces as their path has opened.
  const std::string failed = R"([424,{"desc":"failed dependency"}])";
  expectAnswers(
      {
          {"battery", R"({"mates":{"tx2":{"battery":{"gauge":null,"lifetime":null}}}})",
           R"({"osc":{"error":[{"mates":{"tx2":{"battery":{"gauge":)" + failed +
               R"(}}}},{"mates":{"tx2":{"battery":{"lifetime":)" + failed + R"(}}}}]}})"},
          {"type", R"({"mates":{"tx2":{"type":null}}})",
           R"({"osc":{"error":[{"mates":{"tx2":{"type":)" + failed + "}}}]}}"},
          {"warnings", R"({"mates":{"tx2":{"warnings":null}}})",
           R"({"osc":{"error":[{"mates":{"tx2":{"warnings":)" + failed + "}}}]}}"},
          {"the whole transmitter", R"({"mates":{"tx2":null}})",
           R"({"osc":{"error":[{"mates":{"tx2":)" + failed + "}}]}}"},
          {"the linked one still answers", R"({"mates":{"tx1":{"type":null}}})", R"({"mates":{"tx1":{"type":"SKM"}}})"},
      },
      false);
}

TEST(EmulatedSsc, ALowBatteryIsWarned) {
  SscReceiver receiver = emulatedSsc(2, "Palco");
  // One below the constant, not a fixed number, so the test still holds if the threshold is
  // changed.
  receiver.channels[0].batteryGauge = sscLowBatteryGauge - 1;
  EXPECT_EQ(answerSsc(receiver, R"({"mates":{"tx1":{"warnings":null}}})"),
            R"({"mates":{"tx1":{"warnings":["LowBattery"]}}})");
}

// A set is checked as a whole before anything is stored. The reply alone would not show a value
// stored in spite of an error, so the receiver itself is compared as well.
TEST(EmulatedSsc, SetsAreStoredAndEchoedOrRefusedWholeWithACode) {
  struct Case {
    std::string description;
    std::string datagram;
    std::string reply;
    int64_t frequencyKHz;  // channel 1 afterwards
    std::string name;
  };
  // The text names the range and step that the rows below try out: the lowest frequency is 470200
  // and the highest 550000, 3192 steps of 25 above it.
  const std::string frequencyRefused =
      R"({"osc":{"error":[{"rx1":{"frequency":[406,{"desc":"not acceptable: 470200 to 550000 kHz in steps of 25"}]}}]}})";
  // The same refusal serves a name that is too long and a value that is not a string.
  const std::string nameRefused =
      R"({"osc":{"error":[{"rx1":{"name":[406,{"desc":"not acceptable: 8 characters at most"}]}}]}})";
  // 550000 is still taken and 550025, one step more, is not; 470175 is one step too low, and
  // 520010 lies 10 above a step. The code tells the kinds of refusal apart: 406 for the value, 404
  // for the path, 403 for what can only be read and 501 for the device name. A good value beside a
  // bad one is not stored.
  const Case cases[] = {
      {"frequency", R"({"rx1":{"frequency":520000}})", R"({"rx1":{"frequency":520000}})", 520000, "Mic 1"},
      {"frequency at the top of the band", R"({"rx1":{"frequency":550000}})", R"({"rx1":{"frequency":550000}})", 550000,
       "Mic 1"},
      {"frequency above the band", R"({"rx1":{"frequency":550025}})", frequencyRefused, 473200, "Mic 1"},
      {"frequency below the band", R"({"rx1":{"frequency":470175}})", frequencyRefused, 473200, "Mic 1"},
      {"frequency off the 25 kHz step", R"({"rx1":{"frequency":520010}})", frequencyRefused, 473200, "Mic 1"},
      {"frequency with a fraction", R"({"rx1":{"frequency":520000.5}})", frequencyRefused, 473200, "Mic 1"},
      {"name", R"({"rx1":{"name":"Solo 1"}})", R"({"rx1":{"name":"Solo 1"}})", 473200, "Solo 1"},
      {"name of eight characters", R"({"rx1":{"name":"Acao Pri"}})", R"({"rx1":{"name":"Acao Pri"}})", 473200,
       "Acao Pri"},
      {"name of nine characters", R"({"rx1":{"name":"Acao Prin"}})", nameRefused, 473200, "Mic 1"},
      {"name that is a number", R"({"rx1":{"name":7}})", nameRefused, 473200, "Mic 1"},
      {"both at once", R"({"rx1":{"frequency":520000,"name":"Solo 1"}})",
       R"({"rx1":{"frequency":520000,"name":"Solo 1"}})", 520000, "Solo 1"},
      {"a valid frequency and a refused name: neither is taken", R"({"rx1":{"frequency":520000,"name":"Acao Prin"}})",
       nameRefused, 473200, "Mic 1"},
      {"a valid name beside a path it does not know: not taken", R"({"rx1":{"name":"Solo 1"},"rx7":{"name":"A"}})",
       R"({"osc":{"error":[{"rx7":[404,{"desc":"not found"}]}]}})", 473200, "Mic 1"},
      {"the device name, which it does not set", R"({"device":{"name":"Outro"}})",
       R"({"osc":{"error":[{"device":{"name":[501,{"desc":"not implemented"}]}}]}})", 473200, "Mic 1"},
      {"the product, read only", R"({"device":{"identity":{"product":"X"}}})",
       R"({"osc":{"error":[{"device":{"identity":{"product":[403,{"desc":"read only"}]}}}]}})", 473200, "Mic 1"},
      {"a meter, read only", R"({"m":{"rx1":{"rssi":-20}}})",
       R"({"osc":{"error":[{"m":{"rx1":{"rssi":[403,{"desc":"read only"}]}}}]}})", 473200, "Mic 1"},
      {"a transmitter's type, read only", R"({"mates":{"tx1":{"type":"SKM"}}})",
       R"({"osc":{"error":[{"mates":{"tx1":{"type":[403,{"desc":"read only"}]}}}]}})", 473200, "Mic 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SscReceiver receiver = emulatedSsc(2, "Palco");
    EXPECT_EQ(answerSsc(receiver, c.datagram), c.reply);
    EXPECT_EQ(receiver.channels[0].frequencyKHz, c.frequencyKHz);
    EXPECT_EQ(receiver.channels[0].name, c.name);
    // Checked after every row because one of them tries to rename the device.
    EXPECT_EQ(receiver.name, "Palco");
  }
}

TEST(EmulatedSsc, AnswersWithoutTheTransactionIdWhenToldNotToEchoIt) {
  SscReceiver receiver = emulatedSsc(2, "Palco");
  // The id is left out along with the osc object around it, so the reply looks like one to a
  // message without an id.
  receiver.echoesXid = false;
  EXPECT_EQ(answerSsc(receiver, R"({"osc":{"xid":12},"rx1":{"name":null}})"), R"({"rx1":{"name":"Mic 1"}})");
  // A set taken in silence stays silent, with or without a transaction id.
  receiver.ignoresSets = true;
  receiver.echoesXid = true;
  EXPECT_EQ(answerSsc(receiver, R"({"osc":{"xid":14},"rx1":{"name":"A"}})"), std::nullopt);
}

// The reply to a subscription shows the parameters in force, which may differ from those sent. The
// subscription itself is only handed back in the reply; keeping it and sending its notifications
// is the work of SscSubscriptions.
TEST(EmulatedSsc, ASubscriptionIsEchoedWithTheParametersTaken) {
  struct Case {
    std::string description;
    // Makes the receiver refuse a plain GET of meters; subscribing to them must go on working.
    bool bySubscriptionOnly;
    std::string datagram;
    std::string reply;
    std::vector<SscSubscription> subscriptions;
  };
  // The paths as they are kept, without the # member that carried the parameters.
  const nlohmann::json rssi2 = nlohmann::json::parse(R"({"m":{"rx2":{"rssi":null}}})");
  // Compared as JSON and not as text, so the order of the keys written here does not matter.
  const nlohmann::json everything = nlohmann::json::parse(R"({"rx1":null,"mates":{"tx1":null},"device":null})");
  // Parameters not sent are filled in for the echo: min and max with 0, lifetime with the default
  // of 10. lifetime is in seconds, min and max in milliseconds, and 99999 is cut to 3600. count
  // appears in the echo only when it was sent, and a cancel is echoed without any defaults. One
  // unknown path, or no path, gives an error and no subscription, even where another path beside
  // it is good.
  const Case cases[] = {
      {"one meter",
       false,
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":3,"min":100},"m":{"rx2":{"rssi":null}}}]}}})",
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":3,"max":0,"min":100},"m":{"rx2":{"rssi":null}}}]}}})",
       {{rssi2, 3s, 100ms, 0ms, false}}},
      {"also when a GET of meters is refused",
       true,
       R"({"osc":{"state":{"subscribe":[{"#":{"count":1000,"lifetime":3},"m":{"rx2":{"rssi":null}}}]}}})",
       R"({"osc":{"state":{"subscribe":[{"#":{"count":1000,"lifetime":3,"max":0,"min":0},"m":{"rx2":{"rssi":null}}}]}}})",
       {{rssi2, 3s, 0ms, 0ms, false}}},
      {"without parameters: the default lifetime",
       false,
       R"({"osc":{"state":{"subscribe":[{"m":{"rx2":{"rssi":null}}}]}}})",
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":10,"max":0,"min":0},"m":{"rx2":{"rssi":null}}}]}}})",
       {{rssi2, sscDefaultLifetime, 0ms, 0ms, false}}},
      {"a lifetime beyond an hour is cut",
       false,
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":99999,"max":2000},"m":{"rx2":{"rssi":null}}}]}}})",
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":3600,"max":2000,"min":0},"m":{"rx2":{"rssi":null}}}]}}})",
       {{rssi2, 3600s, 0ms, 2000ms, false}}},
      {"whole nodes",
       false,
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":5},"device":null,"mates":{"tx1":null},"rx1":null}]}}})",
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":5,"max":0,"min":0},"device":null,"mates":{"tx1":null},"rx1":null}]}}})",
       {{everything, 5s, 0ms, 0ms, false}}},
      {"a cancel",
       false,
       R"({"osc":{"state":{"subscribe":[{"#":{"cancel":true},"m":{"rx2":{"rssi":null}}}]}}})",
       R"({"osc":{"state":{"subscribe":[{"#":{"cancel":true},"m":{"rx2":{"rssi":null}}}]}}})",
       {{rssi2, sscDefaultLifetime, 0ms, 0ms, true}}},
      {"a path it does not have",
       false,
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":3},"m":{"rx1":{"rssi":null},"rx9":{"rssi":null}}}]}}})",
       R"({"osc":{"error":[{"m":{"rx9":[404,{"desc":"not found"}]}}]}})",
       {}},
      {"no path",
       false,
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":3}}]}}})",
       R"({"osc":{"error":[{"osc":{"state":{"subscribe":[400,{"desc":"bad request"}]}}}]}})",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SscReceiver receiver = emulatedSsc(2, "Palco");
    receiver.metersBySubscriptionOnly = c.bySubscriptionOnly;
    SscReply reply = respondSsc(receiver, c.datagram);
    EXPECT_EQ(reply.text, c.reply);
    // Has to stop the test on a difference, since the loop below uses the expected count to index
    // into what was returned.
    ASSERT_EQ(reply.subscriptions.size(), c.subscriptions.size());
    for (std::size_t i = 0; i < c.subscriptions.size(); ++i) {
      EXPECT_EQ(reply.subscriptions[i].paths, c.subscriptions[i].paths);
      EXPECT_EQ(reply.subscriptions[i].lifetime, c.subscriptions[i].lifetime);
      EXPECT_EQ(reply.subscriptions[i].min, c.subscriptions[i].min);
      EXPECT_EQ(reply.subscriptions[i].max, c.subscriptions[i].max);
      EXPECT_EQ(reply.subscriptions[i].cancel, c.subscriptions[i].cancel);
    }
  }
}

TEST(EmulatedSsc, EveryNthSetIsAnsweredLate) {
  SscReceiver receiver = emulatedSsc(2, "Palco");
  // The receiver counts its sets, so one receiver has to go through all the steps in order.
  receiver.slowSetEvery = 2;
  receiver.slowSet = 3500ms;
  struct Step {
    std::string datagram;
    std::chrono::milliseconds lateBy;
  };
  // With every second set late, the sets here are on time, late, on time, late. The GET between
  // them is left out of the count, but 560000 is in it although it lies above the band: a refused
  // set counts too. So do sets of another member or another channel.
  const std::vector<Step> steps = {
      {R"({"rx1":{"frequency":520000}})", 0ms},    {R"({"rx1":{"frequency":null}})", 0ms},  // a GET does not count
      {R"({"rx1":{"frequency":560000}})", 3500ms}, {R"({"rx1":{"name":"A"}})", 0ms},
      {R"({"rx2":{"name":"B"}})", 3500ms},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.datagram);
    EXPECT_EQ(respondSsc(receiver, step.datagram).lateBy, step.lateBy);
  }
}

// The name tells the size of the model and not the number asked: for 1 channel it is still the
// two-channel product.
TEST(EmulatedSsc, TheProductFollowsTheChannels) {
  EXPECT_EQ(emulatedSsc(1, "a").product, "EWDX2CHD");
  EXPECT_EQ(emulatedSsc(2, "a").product, "EWDX2CHD");
  SscReceiver four = emulatedSsc(4, "a");
  EXPECT_EQ(four.product, "EWDX4CHD");
  EXPECT_EQ(answerSsc(four, R"({"rx4":{"name":null}})"), R"({"rx4":{"name":"Mic 4"}})");
}

// The notifications of subscriptions, on a clock the test moves.
class SscNotifications : public ::testing::Test {
 protected:
  using Clock = SscSubscriptions::Clock;

  // Goes the way of a real datagram: the receiver reads it and the subscriptions found are applied
  // for this client at the test's time. A refused datagram yields none, and then nothing is
  // applied.
  void subscribe(const std::string& datagram, const SscClient& client = first) {
    for (const auto& subscription : respondSsc(receiver, datagram).subscriptions)
      subscriptions.apply(client, subscription, now);
  }

  // The texts due after the clock moved on by `step`.
  std::vector<std::string> after(std::chrono::milliseconds step) {
    // The clock moves before the question, so after(0ms) asks what is due at this very moment,
    // such as a first notification.
    now += step;
    std::vector<std::string> texts;
    // Reads the receiver at the time of the call, so a value that a test has just changed is in
    // the next notification.
    auto values = [&](const nlohmann::json& paths) { return valuesAt(receiver, paths); };
    for (const auto& each : subscriptions.due(values, now)) texts.push_back(each.text);
    return texts;
  }

  // A client is its address and port together; the tests make a second one by changing only the
  // port.
  static constexpr SscClient first{0x7f000001, 50000};
  SscReceiver receiver = emulatedSsc(2, "Palco");
  SscSubscriptions subscriptions;
  Clock::time_point now = Clock::time_point(1h);
  using Texts = std::vector<std::string>;
};

const std::string rssi1 = R"({"m":{"rx1":{"rssi":null}}})";
std::string subscription(const std::string& parameters, const std::string& paths = rssi1) {
  // Takes the outer braces off paths so that its members stand beside # in one object: {"m":1}
  // becomes "m":1. paths must therefore be an object with at least one member, and parameters an
  // object of its own.
  return R"({"osc":{"state":{"subscribe":[{"#":)" + parameters + "," + paths.substr(1, paths.size() - 2) + "}]}}}";
}

// Without min or max, time alone sends nothing: 5 quiet seconds pass before the change of rx1
// brings the second text. The change on rx2 must not add another.
TEST_F(SscNotifications, TheFirstComesAtOnceThenOnlyOnAChange) {
  subscribe(subscription(R"({"lifetime":10})"));
  EXPECT_EQ(after(0ms), Texts{R"({"m":{"rx1":{"rssi":-54.5}}})"});
  EXPECT_EQ(after(100ms), Texts{});
  EXPECT_EQ(after(5s), Texts{});
  receiver.channels[0].rssi = -60;
  receiver.channels[1].rssi = -99;  // not subscribed
  EXPECT_EQ(after(100ms), Texts{R"({"m":{"rx1":{"rssi":-60}}})"});
  EXPECT_EQ(after(100ms), Texts{});
}

TEST_F(SscNotifications, MinIsAFloorAndMaxACeiling) {
  subscribe(subscription(R"({"lifetime":10,"max":1000,"min":500})"));
  EXPECT_EQ(after(0ms).size(), 1u);
  // Changed right after the first notification, so min has to hold it back: nothing at 400 ms,
  // then the new value at 500.
  receiver.channels[0].rssi = -60;
  EXPECT_EQ(after(400ms), Texts{});
  EXPECT_EQ(after(100ms), Texts{R"({"m":{"rx1":{"rssi":-60}}})"});
  // Still, without a change: the ceiling sends it again.
  EXPECT_EQ(after(900ms), Texts{});
  // max counts from the last text sent: 900 ms later it is still quiet, and at 1000 the same value
  // goes out again.
  EXPECT_EQ(after(100ms), Texts{R"({"m":{"rx1":{"rssi":-60}}})"});
}

// On a clock from 0, the renewal comes at 1500 ms and moves the end from 2000 to 3500. So nothing
// happens at 3000, and the 310 comes at 3500, placed at the path that was subscribed.
TEST_F(SscNotifications, TheLifetimeEndsWith310UnlessRenewed) {
  subscribe(subscription(R"({"lifetime":2})"));
  EXPECT_EQ(after(0ms).size(), 1u);
  EXPECT_EQ(after(1500ms), Texts{});
  subscribe(subscription(R"({"lifetime":2})"));  // renewed: no new first notification
  EXPECT_EQ(after(1500ms), Texts{});
  EXPECT_EQ(after(500ms),
            Texts{R"({"osc":{"error":[{"m":{"rx1":{"rssi":[310,{"desc":"subscription terminates"}]}}}]}})"});
  EXPECT_TRUE(subscriptions.empty());
  // A change after the end must stay unheard, which shows that the subscription is really gone.
  receiver.channels[0].rssi = -60;
  EXPECT_EQ(after(100ms), Texts{});
}

TEST_F(SscNotifications, ACancelEndsItInSilence) {
  subscribe(subscription(R"({"lifetime":10})"));
  // The same path from another port is a second subscription, not a renewal of the first.
  subscribe(subscription(R"({"lifetime":10})"), {0x7f000001, 50001});
  EXPECT_EQ(after(0ms).size(), 2u);
  // Names the same path as the subscription it ends, and comes from the same client; the other
  // client's is left alone.
  subscribe(subscription(R"({"cancel":true})"));
  receiver.channels[0].rssi = -60;
  EXPECT_EQ(after(100ms).size(), 1u);  // only the other client's
  // A cancel may leave out the paths, where a subscription without any is refused. It ends what
  // this client still had.
  subscribe(R"({"osc":{"state":{"subscribe":[{"#":{"cancel":true}}]}}})", {0x7f000001, 50001});
  EXPECT_TRUE(subscriptions.empty());
}

TEST_F(SscNotifications, CarryTheValuesOfEveryPathNamed) {
  // Off before the first notification, so tx2 is left out of that text; a GET of it would get a
  // 424 instead.
  receiver.channels[1].transmitterOn = false;
  subscribe(subscription(
      R"({"lifetime":10})",
      R"({"device":{"name":null},"mates":{"tx1":{"battery":{"gauge":null}},"tx2":null},"m":{"rx2":{"rsqi":null,"divi":null,"af":null}},"rx2":null})"));
  EXPECT_EQ(after(0ms),
            Texts{R"({"device":{"name":"Palco"},"m":{"rx2":{"af":-30,"divi":1,"rsqi":100}},)"
                  R"("mates":{"tx1":{"battery":{"gauge":80}}},"rx2":{"frequency":476200,"name":"Mic 2"}})"});
  // Changed through a set this time, which shows up just as a field changed directly does.
  respondSsc(receiver, R"({"rx2":{"name":"Solo"}})");
  receiver.channels[1].transmitterOn = true;
  EXPECT_EQ(
      after(100ms),
      Texts{
          R"({"device":{"name":"Palco"},"m":{"rx2":{"af":-30,"divi":1,"rsqi":100}},"mates":{"tx1":{"battery":{"gauge":80}},)"
          R"("tx2":{"battery":{"gauge":70,"lifetime":420,"type":"Battery"},"type":"SKM","warnings":[]}},)"
          R"("rx2":{"frequency":476200,"name":"Solo"}})"});
}

TEST_F(SscNotifications, EndingThemAllSends310ToEach) {
  subscribe(subscription(R"({"lifetime":10})"));
  // Another path from the same client stands beside the first instead of replacing it.
  subscribe(subscription(R"({"lifetime":10})", R"({"rx2":{"name":null}})"));
  EXPECT_EQ(after(0ms).size(), 2u);
  // Does not wait for a lifetime to run out: the texts are handed back at once for the caller to
  // send, in the order of subscribing.
  auto ended = subscriptions.endAll();
  // Stops the test if one is missing, because the next line reads the second.
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[1].text, R"({"osc":{"error":[{"rx2":{"name":[310,{"desc":"subscription terminates"}]}}]}})");
  EXPECT_TRUE(subscriptions.empty());
}

}  // namespace
}  // namespace lintera::sim
