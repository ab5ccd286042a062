/*
 * Sorts raw message texts into those about metering, which are queries, readings and subscriptions
 * to them, and all others. The classifier is called on the text alone, with no state between rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sennheiser/meter_traffic.h"

namespace lintera {
namespace {

TEST(SscMeterTraffic, MetersAndSubscriptionsAreSummedUpTheRestKept) {
  struct Case {
    std::string message;
    bool aboutMeters;
  };
  // An "osc" member alone decides nothing: a subscription under it counts, an error report does
  // not. Empty text and text that is not JSON must give false without throwing.
  const std::vector<Case> cases = {
      {R"({"m":{"rx1":{"rssi":null}}})", true},
      {R"({"m":{"rx1":{"rssi":-62.5}},"osc":{"xid":4}})", true},
      {R"( { "m" : {"rx2":{"rssi":-71}}})", true},
      {R"({"mm":{"rx1":[200,210,0,0,1,0,90,100,110]}})", true},
      {R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":10,"min":1000},"m":{"rx1":{"rssi":null}}}]}}})", true},
      {R"({"device":{"identity":{"product":null}}})", false},
      {R"({"rx1":{"frequency":548000,"name":"VOX 1"}})", false},
      {R"({"mates":{"tx1":{"battery":{"gauge":80}}}})", false},
      {R"({"osc":{"error":[{"rx1":{"frequency":[406,{"desc":"not acceptable"}]}}]}})", false},
      {"", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ssc::aboutMeters(c.message), c.aboutMeters);
  }
}

}  // namespace
}  // namespace lintera
