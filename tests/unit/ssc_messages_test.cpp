#include "drivers/sennheiser/messages.h"

#include <gtest/gtest.h>

namespace lintera::ssc {
namespace {

struct MessageCase {
  std::string what;
  std::string built;
  std::string expected;
};

TEST(SscMessages, AreByteExactCompactJsonWithSortedKeys) {
  const std::vector<MessageCase> cases = {
      {"probe", probeMessage(), R"({"device":{"identity":{"product":null}}})"},
      {"identity query", identityQuery(), R"({"device":{"identity":{"product":null},"name":null}})"},
      {"channel query", channelQuery(1), R"({"rx1":{"frequency":null,"name":null}})"},
      {"channel query, two digits", channelQuery(12), R"({"rx12":{"frequency":null,"name":null}})"},
      {"meter query", meterQuery(3), R"({"m":{"rx3":{"rssi":null}}})"},
      {"battery query", batteryQuery(2), R"({"mates":{"tx2":{"battery":{"gauge":null,"lifetime":null}}}})"},
      {"set frequency", setFrequencyMessage(2, 606500), R"({"rx2":{"frequency":606500}})"},
      {"set frequency, lowest", setFrequencyMessage(1, 470200), R"({"rx1":{"frequency":470200}})"},
      {"set frequency, highest", setFrequencyMessage(4, 1999000), R"({"rx4":{"frequency":1999000}})"},
      {"set name", setNameMessage(2, "VOX 2"), R"({"rx2":{"name":"VOX 2"}})"},
      {"set name, every allowed sign", setNameMessage(1, "a-_.#/+9"), R"({"rx1":{"name":"a-_.#/+9"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.built, c.expected);
  }
}

}  // namespace
}  // namespace lintera::ssc
