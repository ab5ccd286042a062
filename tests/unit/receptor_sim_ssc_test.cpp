// The emulated Sennheiser EW-DX receiver: its replies to SSC queries and sets.

#include "receptor_sim/ssc_receiver.h"

#include <optional>
#include <string>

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
       R"({"device":{"identity":{"product":"EW-DX EM 2"},"name":"Palco"}})"},
      {"probe", R"({"device":{"identity":{"product":null}}})", R"({"device":{"identity":{"product":"EW-DX EM 2"}}})"},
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
      {"not JSON", "rx1 frequency?", std::nullopt},
      {"a JSON array", R"([{"device":{"name":null}}])", std::nullopt},
      {"an empty object", "{}", std::nullopt},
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
  const std::string frequencyRefused = R"({"osc":{"error":[{"rx1":{"frequency":[416,{"desc":"out of range"}]}}]}})";
  const std::string nameRefused = R"({"osc":{"error":[{"rx1":{"name":[416,{"desc":"out of range"}]}}]}})";
  const Case cases[] = {
      {"frequency", R"({"rx1":{"frequency":520000}})", R"({"rx1":{"frequency":520000}})", 520000, "Mic 1"},
      {"frequency at the top of the band", R"({"rx1":{"frequency":550000}})", R"({"rx1":{"frequency":550000}})",
       550000, "Mic 1"},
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

TEST(EmulatedSsc, TheProductFollowsTheChannels) {
  EXPECT_EQ(emulatedSsc(1, "a").product, "EW-DX EM 2");
  EXPECT_EQ(emulatedSsc(2, "a").product, "EW-DX EM 2");
  SscReceiver four = emulatedSsc(4, "a");
  EXPECT_EQ(four.product, "EW-DX EM 4");
  EXPECT_EQ(answerSsc(four, R"({"rx4":{"name":null}})"), R"({"rx4":{"name":"Mic 4"}})");
}

}  // namespace
}  // namespace lintera::sim
