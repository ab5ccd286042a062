// What answers an SSC probe: only a receiver is one, by its product or by its first receive channel.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/probes.h"

namespace lintera::ssc {
namespace {

// Each row feeds one fresh reading datagram by datagram, as a probe would. The L6000 row gives its
// product first, then an error for each of the two questions, so its verdict falls on the third
// datagram.
TEST(SscIdentity, AHostIsAReceiverOnlyOnceItAnswersAsOne) {
  struct Case {
    const char* what;
    std::vector<std::string> datagrams;  // as they come, until a verdict or the end
    Identity identity;
    std::string product;
    // The TCC2 row sends one datagram and gets no verdict from it, so it expects 1 + 1 = 2, and
    // its identity comes from atEnd().
    std::size_t decidedAfter;  // datagrams read before the verdict; datagrams.size() + 1: only at the end
    bool asks;                 // the channel questions follow the product
    // Null where neither the product nor an answered channel points to a family.
    const Family* family;      // the family it is read as
  };
  const std::vector<Case> cases = {
      {"an EW-DX",
       {R"({"device":{"identity":{"product":"EWDX2CHD"}}})"},
       Identity::receiver,
       "EWDX2CHD",
       1,
       false,
       &ewdx()},
      {"an EM 6000",
       {R"({"device":{"identity":{"product":"EM6000"}}})"},
       Identity::receiver,
       "EM6000",
       1,
       false,
       &digital6000()},
      {"an EM 6000 Dante",
       {R"({"osc":{"xid":3},"device":{"identity":{"product":"EM6000-Dante"}}})"},
       Identity::receiver,
       "EM6000-Dante",
       1,
       false,
       &digital6000()},
      {"an L 6000 charger: no receive channel",
       {R"({"device":{"identity":{"product":"L6000"}}})", R"({"osc":{"error":[{"rx1":[404,{"desc":"not found"}]}]}})",
        R"({"osc":{"error":[{"rx1":[454,{"desc":"parameter not found"}]}]}})"},
       Identity::otherDevice,
       "L6000",
       3,
       true,
       nullptr},
      {"a ceiling microphone that ignores the channel questions",
       {R"({"device":{"identity":{"product":"TCC2"}}})"},
       Identity::otherDevice,
       "TCC2",
       2,
       true,
       nullptr},
      {"a new EW-DX product answering its first channel",
       {R"({"device":{"identity":{"product":"EWX9CH"}}})", R"({"rx1":{"frequency":548000}})"},
       Identity::receiver,
       "EWX9CH",
       2,
       true,
       &ewdx()},
      {"a new Digital 6000 product answering its carrier",
       {R"({"device":{"identity":{"product":"EM6000-X"}}})", R"({"osc":{"error":[{"rx1":{"frequency":[404]}}]}})",
        R"({"rx1":{"carrier":550000}})"},
       Identity::receiver,
       "EM6000-X",
       3,
       true,
       &digital6000()},
      {"an error reply names nothing",
       {R"({"osc":{"error":[400,{"desc":"bad request"}]}})"},
       Identity::silent,
       "",
       2,
       false,
       nullptr},
      {"JSON that is no SSC answer", {R"({"hello":"device"})", "device"}, Identity::silent, "", 3, false, nullptr},
      {"a channel's frequency without a product is no answer",
       {R"({"rx1":{"frequency":548000}})"},
       Identity::silent,
       "",
       2,
       false,
       nullptr},
      {"an empty product names nothing",
       {R"({"device":{"identity":{"product":""}}})"},
       Identity::silent,
       "",
       2,
       false,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdentityReading reading;
    std::size_t read = 0;
    std::optional<Identity> decided;
    bool asked = false;
    for (const auto& datagram : c.datagrams) {
      ++read;
      decided = reading.read(datagram);
      // Must be called after each datagram, since the questions become due only once a product has
      // been read that does not settle the matter by itself.
      auto questions = reading.questions();
      if (!questions.empty()) {
        asked = true;
        // Both are asked together because the families answer to different members: a frequency
        // answer leads to ewdx(), a carrier answer to digital6000().
        EXPECT_EQ(questions,
                  (std::vector<std::string>{R"({"rx1":{"frequency":null}})", R"({"rx1":{"carrier":null}})"}));
      }
      // Stops at the first verdict, so read keeps the number of datagrams that were needed.
      if (decided) break;
    }
    EXPECT_EQ(decided ? read : c.datagrams.size() + 1, c.decidedAfter);
    // The end of the wait decides only when no datagram did: a product already named makes it
    // another device, nothing named makes it silent.
    EXPECT_EQ(decided.value_or(reading.atEnd()), c.identity);
    EXPECT_EQ(reading.product(), c.product);
    EXPECT_EQ(asked, c.asks);
    EXPECT_TRUE(reading.questions().empty()) << "each question is asked once";
    const Family* family = familyOfProduct(reading.product());
    // The product table goes first. EWX9CH is not in it, so its family comes from the channel that
    // answered.
    EXPECT_EQ(family ? family : reading.answeredFamily(), c.family);
  }
}

// The match is on known products, not on how a name begins: EM6000-Dante is found, EM6000-MKII is
// not.
TEST(SscIdentity, TheFamilyTableKnowsEachProductsChannels) {
  struct Case {
    const char* product;
    const Family* family;
    int channels;
  };
  const std::vector<Case> cases = {
      {"EWDX2CHD", &ewdx(), 2},
      {"EWDX4CHD", &ewdx(), 4},
      {"EWDX4CH", &ewdx(), 4},
      {"EM6000", &digital6000(), 2},
      {"EM6000-Dante", &digital6000(), 2},
      {"L6000", nullptr, 0},
      {"EM6000-MKII", nullptr, 0},
      {"SL DW", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    EXPECT_EQ(familyOfProduct(c.product), c.family);
    // channelCount takes the family by reference, so a null one must not be dereferenced; the 0 in
    // those rows is only a filler.
    if (c.family) {
      EXPECT_EQ(channelCount(*c.family, c.product), c.channels);
    }
  }
}

}  // namespace
}  // namespace lintera::ssc
