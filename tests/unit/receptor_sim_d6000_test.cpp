// The emulated Digital 6000 units: their paths, refusals, packed meters and subscriptions.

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

struct AnswerCase {
  std::string description;
  std::string datagram;
  // An empty optional would expect no answer at all; every case here expects one.
  std::optional<std::string> reply;
};

void expectAnswers(const std::string& product, const std::vector<AnswerCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // A new unit for each case, so a set in one case cannot show in the answer of the next.
    SscReceiver receiver = emulatedDigital6000(product, "Palco");
    // Leaves the first channel with a transmitter and the second without, so one unit shows both
    // states. The check is for the charger, which has no channels; a unit that has some needs at
    // least two here.
    if (!receiver.channels.empty()) receiver.channels[1].transmitterOn = false;
    EXPECT_EQ(answerSsc(receiver, c.datagram), c.reply);
  }
}

TEST(EmulatedDigital6000, AnswersInItsOwnPaths) {
  // A null asks for a value, and the answer repeats the question's nesting with the values filled
  // in. Packed meters have one row for each channel, so the second row is all zeros while its
  // transmitter is off. An unknown path is answered by an error at that same path.
  expectAnswers("EM6000",
                {
                    {"identity", R"({"device":{"identity":{"product":null,"version":null},"name":null}})",
                     R"({"device":{"identity":{"product":"EM6000","version":"1.1.4.74"},"name":"Palco"}})"},
                    {"channel", R"({"rx1":{"active_bank_channel":null,"carrier":null,"name":null}})",
                     R"({"rx1":{"active_bank_channel":[1,1],"carrier":553000,"name":"D6K 1"}})"},
                    {"a transmitter linked", R"({"rx1":{"active_warnings":null,"skx":{"battery":null}}})",
                     R"({"rx1":{"active_warnings":[],"skx":{"battery":["70%","4:30"]}}})"},
                    {"no transmitter: [] and NoLink", R"({"rx2":{"active_warnings":null,"skx":{"battery":null}}})",
                     R"({"rx2":{"active_warnings":["NoLink"],"skx":{"battery":[]}}})"},
                    {"packed meters, a row of zeros without a transmitter", R"({"mm":null})",
                     R"({"mm":[[150,154,144,148,1,0,100,207,213],[0,0,0,0,0,0,0,0,0]]})"},
                    {"the unit's limits", R"({"osc":{"limits":[{"rx1":{"carrier":null}}]}})",
                     R"({"osc":{"limits":[{"rx1":{"carrier":{"inc":25,"max":713900,"min":470100}}}]}})"},
                    {"the EW-DX's frequency is no path here", R"({"rx1":{"frequency":null}})",
                     R"({"osc":{"error":[{"rx1":{"frequency":[404,{"desc":"not found"}]}}]}})"},
                });
}

TEST(EmulatedDigital6000, SetsAreConfirmedByTheValueInForceOrRefusedWithTheirCode) {
  // Carriers count in steps of 25 from 470100: 606500 is 136400 above it, exactly 5456 steps,
  // while 606510 falls between two steps and 470000 lies below the range. Members are handled in
  // the order sent, so the name after a refused carrier gets 424 although it would be accepted
  // alone. An xid comes back with the answer.
  expectAnswers(
      "EM6000-Dante",
      {
          {"carrier", R"({"osc":{"xid":4},"rx1":{"carrier":606500}})", R"({"osc":{"xid":4},"rx1":{"carrier":606500}})"},
          {"name", R"({"rx2":{"name":"Coro"}})", R"({"rx2":{"name":"Coro"}})"},
          {"beyond the unit's limits: 406", R"({"rx1":{"carrier":470000}})",
           R"({"osc":{"error":[{"rx1":{"carrier":[406,{"desc":"not acceptable: 470100 to 713900 kHz in steps of 25"}]}}]}})"},
          {"off the step: 406", R"({"rx1":{"carrier":606510}})",
           R"({"osc":{"error":[{"rx1":{"carrier":[406,{"desc":"not acceptable: 470100 to 713900 kHz in steps of 25"}]}}]}})"},
          {"after a part that failed, 424", R"({"rx1":{"carrier":606510,"name":"Coro"}})",
           R"({"osc":{"error":[{"rx1":{"carrier":[406,{"desc":"not acceptable: 470100 to 713900 kHz in steps of 25"}]}},{"rx1":{"name":[424,{"desc":"failed dependency"}]}}]}})"},
          {"not understood: 400", "carrier?", R"({"osc":{"error":[400,{"desc":"bad request"}]}})"},
          {"a subscription of a parameter it does not have: 454",
           R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":20},"m":null}]}}})",
           R"({"osc":{"error":[{"m":[454,{"desc":"parameter not found"}]}]}})"},
      });
}

TEST(EmulatedDigital6000, AChargerHasNoReceiveChannel) {
  // The error sits at rx1 itself, not at its carrier, because the whole branch is missing. Compare
  // the EM6000, where rx1 exists and the error sits at the unknown member.
  expectAnswers(
      "L6000",
      {
          {"identity", R"({"device":{"identity":{"product":null}}})", R"({"device":{"identity":{"product":"L6000"}}})"},
          {"no carrier", R"({"rx1":{"carrier":null}})", R"({"osc":{"error":[{"rx1":[404,{"desc":"not found"}]}]}})"},
      });
}

TEST(EmulatedDigital6000, PackedMetersAreSubscribedAndEndWith310UnlessRenewed) {
  // Built directly, not through expectAnswers, so both channels start with a transmitter.
  SscReceiver receiver = emulatedDigital6000("EM6000", "Palco");
  // The answer confirms the subscription word for word and carries no values. The subscription
  // itself is handed back for the caller to apply.
  auto reply = respondSsc(receiver,
                          R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":2,"max":1000,"min":1000},"mm":null}]}}})");
  EXPECT_EQ(reply.text, R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":2,"max":1000,"min":1000},"mm":null}]}}})");
  ASSERT_EQ(reply.subscriptions.size(), 1u);
  SscSubscriptions subscriptions;
  const SscClient client{0x7f000001, 50000};
  // Time is passed in, not read from a clock, so the test steps through two seconds without
  // waiting.
  auto now = SscSubscriptions::Clock::time_point(1h);
  subscriptions.apply(client, reply.subscriptions[0], now);
  // Looks the values up when something is due, so a change of the unit shows in the next message.
  auto values = [&](const nlohmann::json& paths) { return valuesAt(receiver, paths); };
  // Asking what is due also moves the subscriptions on, so each moment is asked for just once, in
  // rising order.
  auto texts = [&](auto at) {
    std::vector<std::string> sent;
    for (const auto& each : subscriptions.due(values, at)) sent.push_back(each.text);
    return sent;
  };
  // The first values are due at once, at the moment of subscribing.
  EXPECT_EQ(texts(now), std::vector<std::string>{
                            R"({"mm":[[150,154,144,148,1,0,100,207,213],[146,150,140,144,1,0,100,207,213]]})"});
  receiver.channels[1].transmitterOn = false;
  // One interval of 1000 ms later the second channel, now without its transmitter, reports zeros.
  EXPECT_EQ(texts(now + 1s),
            std::vector<std::string>{R"({"mm":[[150,154,144,148,1,0,100,207,213],[0,0,0,0,0,0,0,0,0]]})"});
  // The lifetime of 2 seconds is over and was not renewed: the closing 310 goes out in place of
  // values, and the subscription is gone afterwards.
  EXPECT_EQ(texts(now + 2s),
            std::vector<std::string>{R"({"osc":{"error":[{"mm":[310,{"desc":"subscription terminates"}]}]}})"});
  EXPECT_TRUE(subscriptions.empty());
}

}  // namespace
}  // namespace lintera::sim
