// The emulated Sennheiser EW-DX receiver: its replies to SSC queries and sets.

#include "receptor_sim/ssc_receiver.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::sim {
namespace {

TEST(EmulatedSsc, AnswersEveryMessageInTheReceiversShape) {
  struct Case {
    std::string description;
    std::string datagram;
    std::optional<std::string> reply;
  };
  const Case cases[] = {
      {"identity and name", R"({"device":{"identity":{"product":null},"name":null}})",
       R"({"device":{"identity":{"product":"EWDX2CHD"},"name":"Palco"}})"},
      {"probe", R"({"device":{"identity":{"product":null}}})", R"({"device":{"identity":{"product":"EWDX2CHD"}}})"},
      {"channel", R"({"rx2":{"frequency":null,"name":null}})", R"({"rx2":{"frequency":476200,"name":"Mic 2"}})"},
      {"meter", R"({"m":{"rx1":{"rssi":null}}})", R"({"m":{"rx1":{"rssi":-54.5}}})"},
      {"battery", R"({"mates":{"tx1":{"battery":{"gauge":null,"lifetime":null}}}})",
       R"({"mates":{"tx1":{"battery":{"gauge":80,"lifetime":450}}}})"},
      {"a channel it does not have", R"({"rx3":{"frequency":null,"name":null}})",
       R"({"osc":{"error":[{"rx3":[404,{"desc":"not found"}]}]}})"},
      {"a meter it does not have", R"({"m":{"rx3":{"rssi":null}}})",
       R"({"osc":{"error":[{"m":{"rx3":[404,{"desc":"not found"}]}}]}})"},
      {"a channel key in capitals", R"({"RX1":{"frequency":null}})",
       R"({"osc":{"error":[{"RX1":[404,{"desc":"not found"}]}]}})"},
      {"not JSON: a whole-message error", "rx1 frequency?", R"({"osc":{"error":[400,{"desc":"bad request"}]}})"},
      {"a JSON array: a whole-message error", R"([{"device":{"name":null}}])",
       R"({"osc":{"error":[400,{"desc":"bad request"}]}})"},
      {"an empty object", "{}", std::nullopt},
      {"the transaction id is echoed", R"({"osc":{"xid":12},"rx1":{"name":null}})",
       R"({"osc":{"xid":12},"rx1":{"name":"Mic 1"}})"},
      {"also with an error", R"({"osc":{"xid":13},"rx3":{"name":null}})",
       R"({"osc":{"error":[{"rx3":[404,{"desc":"not found"}]}],"xid":13}})"},
      {"an osc member it does not know", R"({"osc":{"ping":null}})",
       R"({"osc":{"error":[{"osc":{"ping":[404,{"desc":"not found"}]}}]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SscReceiver receiver = emulatedSsc(2, "Palco");
    EXPECT_EQ(answerSsc(receiver, c.datagram), c.reply);
  }
}

TEST(EmulatedSsc, ABatteryWithoutItsTransmitterIsAFailedDependency) {
  SscReceiver receiver = emulatedSsc(2, "Palco");
  receiver.channels[1].transmitterOn = false;
  EXPECT_EQ(answerSsc(receiver, R"({"mates":{"tx2":{"battery":{"gauge":null,"lifetime":null}}}})"),
            R"({"osc":{"error":[{"mates":{"tx2":{"battery":[424,{"desc":"failed dependency"}]}}}]}})");
}

TEST(EmulatedSsc, SetsAreStoredAndEchoedOrRefusedWithACode) {
  struct Case {
    std::string description;
    std::string datagram;
    std::string reply;
    int64_t frequencyKHz;  // channel 1 afterwards
    std::string name;
  };
  const std::string frequencyRefused =
      R"({"osc":{"error":[{"rx1":{"frequency":[406,{"desc":"not acceptable: 470200 to 550000 kHz in steps of 25"}]}}]}})";
  const std::string nameRefused =
      R"({"osc":{"error":[{"rx1":{"name":[406,{"desc":"not acceptable: 8 characters at most"}]}}]}})";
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SscReceiver receiver = emulatedSsc(2, "Palco");
    EXPECT_EQ(answerSsc(receiver, c.datagram), c.reply);
    EXPECT_EQ(receiver.channels[0].frequencyKHz, c.frequencyKHz);
    EXPECT_EQ(receiver.channels[0].name, c.name);
  }
}

TEST(EmulatedSsc, AnswersWithoutTheTransactionIdWhenToldNotToEchoIt) {
  SscReceiver receiver = emulatedSsc(2, "Palco");
  receiver.echoesXid = false;
  EXPECT_EQ(answerSsc(receiver, R"({"osc":{"xid":12},"rx1":{"name":null}})"), R"({"rx1":{"name":"Mic 1"}})");
  // A set taken in silence stays silent, with or without a transaction id.
  receiver.ignoresSets = true;
  receiver.echoesXid = true;
  EXPECT_EQ(answerSsc(receiver, R"({"osc":{"xid":14},"rx1":{"name":"A"}})"), std::nullopt);
}

TEST(EmulatedSsc, MetersAreSubscribedForALifetimeAndPushed) {
  struct Case {
    std::string description;
    bool bySubscriptionOnly;
    std::string datagram;
    std::optional<std::string> reply;
    std::vector<int> channels;  // subscribed
    std::chrono::seconds lifetime;
  };
  const std::string subscribe = R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":3},"m":{"rx2":{"rssi":null}}}]}}})";
  const Case cases[] = {
      {"subscription echoed", false, subscribe, subscribe, {2}, std::chrono::seconds(3)},
      {"also when a GET is refused", true, subscribe, subscribe, {2}, std::chrono::seconds(3)},
      {"without a lifetime, the default one",
       false,
       R"({"osc":{"state":{"subscribe":[{"m":{"rx1":{"rssi":null},"rx9":{"rssi":null}}}]}}})",
       R"({"osc":{"state":{"subscribe":[{"m":{"rx1":{"rssi":null},"rx9":{"rssi":null}}}]}}})",
       {1},
       sscDefaultLifetime},
      {"a GET refused",
       true,
       R"({"m":{"rx1":{"rssi":null}}})",
       R"({"osc":{"error":[{"m":{"rx1":[403,{"desc":"subscribe only"}]}}]}})",
       {},
       std::chrono::seconds(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SscReceiver receiver = emulatedSsc(2, "Palco");
    receiver.metersBySubscriptionOnly = c.bySubscriptionOnly;
    SscReply reply = respondSsc(receiver, c.datagram);
    EXPECT_EQ(reply.text, c.reply);
    EXPECT_EQ(reply.subscription.has_value(), !c.channels.empty());
    if (reply.subscription) {
      EXPECT_EQ(reply.subscription->channels, c.channels);
      EXPECT_EQ(reply.subscription->lifetime, c.lifetime);
    }
  }
  SscReceiver receiver = emulatedSsc(2, "Palco");
  EXPECT_EQ(meterPush(receiver, {1, 2, 9}), R"({"m":{"rx1":{"rssi":-54.5},"rx2":{"rssi":-56.5}}})");
  EXPECT_EQ(meterPush(receiver, {9}), std::nullopt);
}

TEST(EmulatedSsc, TheProductFollowsTheChannels) {
  EXPECT_EQ(emulatedSsc(1, "a").product, "EWDX2CHD");
  EXPECT_EQ(emulatedSsc(2, "a").product, "EWDX2CHD");
  SscReceiver four = emulatedSsc(4, "a");
  EXPECT_EQ(four.product, "EWDX4CHD");
  EXPECT_EQ(answerSsc(four, R"({"rx4":{"name":null}})"), R"({"rx4":{"name":"Mic 4"}})");
}

}  // namespace
}  // namespace lintera::sim
