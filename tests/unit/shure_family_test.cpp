// The Shure family table: chosen by MODEL, or by the words a receiver reports.

#include "protocol/shure/family.h"

#include <gtest/gtest.h>

namespace lintera::shure {
namespace {

TEST(ShureFamily, IsChosenByModelWithItsChannelsAndItsQueries) {
  struct Case {
    std::string model;
    std::string family;
    int channels;
    std::string poll;  // for channel 2
    bool rfBand, fullQuery;
    int meterMs;
  };
  // The model is matched without regard to case. Its ending gives the channels: none for 1, D for
  // 2, Q for 4, also with DAN+ behind it, and the + selects SLX-D+. An empty or unknown model
  // still gets a family, with 4 channels and a lone FREQUENCY query, so callers have no missing
  // result to handle.
  const Case cases[] = {
      {"SLXD4", "SLX-D", 1, "< GET 2 TX_BATT_BARS >< GET 2 TX_BATT_MINS >< GET 2 TX_MODEL >", true, true, 1000},
      {"slxd4d", "SLX-D", 2, "< GET 2 TX_BATT_BARS >< GET 2 TX_BATT_MINS >< GET 2 TX_MODEL >", true, true, 1000},
      {"SLXD4D+", "SLX-D+", 2,
       "< GET 2 TX_BATT_BARS >< GET 2 TX_BATT_MINS >< GET 2 TX_MODEL >< GET 2 LINK_STATUS 1 >< GET 2 LINK_STATUS 2 >",
       true, false, 1000},
      {"SLXD4QDAN+", "SLX-D+", 4,
       "< GET 2 TX_BATT_BARS >< GET 2 TX_BATT_MINS >< GET 2 TX_MODEL >< GET 2 LINK_STATUS 1 >< GET 2 LINK_STATUS 2 >",
       true, false, 1000},
      {"ULXD4", "ULX-D", 1, "< GET 2 BATT_BARS >< GET 2 BATT_RUN_TIME >< GET 2 TX_TYPE >", false, true, 1000},
      {"ULXD4Q", "ULX-D", 4, "< GET 2 BATT_BARS >< GET 2 BATT_RUN_TIME >< GET 2 TX_TYPE >", false, true, 1000},
      {"QLXD4", "QLX-D", 1,
       "< GET 2 BATT_BARS >< GET 2 BATT_RUN_TIME >< GET 2 TX_TYPE >< GET 2 RX_RF_LVL >< GET 2 AUDIO_LVL >", false,
       false, 0},
      {"AD4D", "Axient Digital", 2, "< GET 2 TX_BATT_BARS >< GET 2 TX_BATT_MINS >< GET 2 TX_MODEL >", true, true, 1000},
      {"AD4Q", "Axient Digital", 4, "< GET 2 TX_BATT_BARS >< GET 2 TX_BATT_MINS >< GET 2 TX_MODEL >", true, true, 1000},
      {"", "?", 4, "< GET 2 FREQUENCY >", false, false, 0},
      {"UR4D", "?", 4, "< GET 2 FREQUENCY >", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const Family& family = familyOf(c.model);
    EXPECT_EQ(family.name, c.family);
    EXPECT_EQ(channelCount(family, c.model), c.channels);
    EXPECT_EQ(pollQuery(family, 2), c.poll);
    EXPECT_EQ(family.answersRfBand, c.rfBand);
    EXPECT_EQ(family.answersFullQuery, c.fullQuery);
    EXPECT_EQ(family.meterMs, c.meterMs);
  }
}

TEST(ShureFamily, ASlxdPlusThatRefusedLinkStatusIsPolledWithoutIt) {
  // The last argument says whether LINK_STATUS may be asked. Passing false cuts the five SLX-D+
  // queries to three.
  EXPECT_EQ(pollQuery(familyOf("SLXD4D+"), 1, false), "< GET 1 TX_BATT_BARS >< GET 1 TX_BATT_MINS >< GET 1 TX_MODEL >");
  EXPECT_EQ(pollQuery(familyOf("QLXD4"), 1, false), pollQuery(familyOf("QLXD4"), 1)) << "nothing else is left out";
}

TEST(ShureFamily, AReceiverWithoutModelIsKnownByItsWords) {
  EXPECT_EQ(familyByProperty("TX_TYPE")->name, "QLX-D");
  EXPECT_EQ(familyByProperty("BATT_BARS")->name, "QLX-D");
  // Compares the polled properties rather than the name, since the word alone does not prove the
  // model.
  EXPECT_EQ(familyByProperty("TX_BATT_BARS")->polled, familyOf("SLXD4").polled);
  EXPECT_EQ(familyByProperty("TX_MODEL")->meterMs, 0) << "its meter layout is not known";
  // Null means that the word does not tell the families apart, so a caller must check the pointer
  // before using it; the lines above rely on words known to match.
  EXPECT_EQ(familyByProperty("FREQUENCY"), nullptr);
  EXPECT_EQ(familyByProperty("CHAN_NAME"), nullptr);
}

TEST(ShureFamily, AReceiverWithoutModelIsMeteredOnlyWithMoreThanOneChannel) {
  struct Case {
    std::string word;
    int channels;
    std::string family;
    int meterMs;
  };
  // The word gives a first guess and the channel count corrects it. TX_TYPE with one channel stays
  // QLX-D, which has no metering (0), but with two it must be ULX-D, as QLX-D has a single
  // channel, and metering goes to 1000. TX_MODEL stays at 0 even with four channels.
  const Case cases[] = {
      {"TX_TYPE", 1, "QLX-D", 0},
      {"TX_TYPE", 2, "ULX-D", 1000},
      {"BATT_BARS", 4, "ULX-D", 1000},
      {"TX_MODEL", 4, "SLX-D?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + " with " + std::to_string(c.channels));
    const Family& family = familyWithoutModel(*familyByProperty(c.word), c.channels);
    EXPECT_EQ(family.name, c.family);
    EXPECT_EQ(family.meterMs, c.meterMs);
  }
}

}  // namespace
}  // namespace lintera::shure
