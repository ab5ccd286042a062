/*
 * Compares the text of each outgoing message with the exact string expected on the wire. The
 * builders are plain calls that share no state, so the table holds their finished results and the
 * loop only compares. Any change in spacing, key order or number format shows up here.
 */
#include "drivers/sennheiser/messages.h"

#include <gtest/gtest.h>

namespace lintera::ssc {
namespace {

// Holds text that is already built: the builders run while the table is filled, so one that throws
// ends the test before any row is compared.
struct MessageCase {
  std::string what;
  std::string built;
  std::string expected;
};

TEST(SscMessages, AreByteExactCompactJsonWithSortedKeys) {
  // Sorted keys put "osc" before "rx2" and "#" before "m", whatever order a builder sets them in.
  // Without a transaction id the whole "osc" object is left out, not sent with a null. Frequencies
  // are written as integers, with no decimal point.
  const std::vector<MessageCase> cases = {
      {"probe", probeMessage(), R"({"device":{"identity":{"product":null}}})"},
      {"identity query", identityQuery(), R"({"device":{"identity":{"product":null},"name":null}})"},
      {"channel query", channelQuery(1), R"({"rx1":{"frequency":null,"name":null}})"},
      {"channel query, two digits", channelQuery(12), R"({"rx12":{"frequency":null,"name":null}})"},
      {"meter query", meterQuery(3), R"({"m":{"rx3":{"rssi":null}}})"},
      {"battery query", batteryQuery(2),
       R"({"mates":{"tx2":{"battery":{"gauge":null,"lifetime":null},"warnings":null}}})"},
      {"meter subscription", meterSubscription({2}, 10, 1000),
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":10,"min":1000},"m":{"rx2":{"rssi":null}}}]}}})"},
      {"meter subscription of every channel", meterSubscription({1, 2, 3, 4}, 9, 250),
       R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":9,"min":250},"m":{"rx1":{"rssi":null},"rx2":{"rssi":null},)"
       R"("rx3":{"rssi":null},"rx4":{"rssi":null}}}]}}})"},
      {"set frequency", setFrequencyMessage(2, 606500, 1), R"({"osc":{"xid":1},"rx2":{"frequency":606500}})"},
      {"set frequency, lowest", setFrequencyMessage(1, 470200, 2), R"({"osc":{"xid":2},"rx1":{"frequency":470200}})"},
      {"set frequency, highest", setFrequencyMessage(4, 1999000, 3),
       R"({"osc":{"xid":3},"rx4":{"frequency":1999000}})"},
      {"set frequency without a transaction id", setFrequencyMessage(2, 606500, std::nullopt),
       R"({"rx2":{"frequency":606500}})"},
      {"set name without a transaction id", setNameMessage(2, "VOX 2", std::nullopt), R"({"rx2":{"name":"VOX 2"}})"},
      {"set name", setNameMessage(2, "VOX 2", 40), R"({"osc":{"xid":40},"rx2":{"name":"VOX 2"}})"},
      {"set name, every allowed sign", setNameMessage(1, "a-_.#/+9", 5),
       R"({"osc":{"xid":5},"rx1":{"name":"a-_.#/+9"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.built, c.expected);
  }
}

}  // namespace
}  // namespace lintera::ssc
