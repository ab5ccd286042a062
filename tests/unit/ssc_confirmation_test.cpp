/*
 * Puts reported values next to the change that was sent and checks two decisions. settlesChange
 * says whether a report ends the wait for a change, and showsWhereItWent says whether a report
 * differs enough from the earlier value to mean something. Both are called with plain JSON values,
 * so each table row stands alone and needs no receiver or connection.
 */
#include "drivers/sennheiser/confirmation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::ssc {
namespace {

TEST(SscConfirmation, OnlyTheAskedValueOrTheChangesOwnAnswerSettlesIt) {
  struct SettleCase {
    std::string what;
    nlohmann::json asked;
    nlohmann::json reported;
    bool ownAnswer;
    bool settles;
  };
  // A report 0.4 away from 606500 still settles the change, while one 25 away does not unless it
  // is the change's own answer. Names are compared without their padding, and the type must fit:
  // the string "606500" does not match the number.
  const std::vector<SettleCase> cases = {
      {"the frequency asked", 606500, 606500.0, false, true},
      {"the frequency asked, with a fraction", 606500, 606500.4, false, true},
      {"the old frequency on its way", 606500, 600000.0, false, false},
      {"an adapted frequency", 606500, 606475.0, false, false},
      {"an adapted frequency in the change's own answer", 606500, 606475.0, true, true},
      {"a frequency that is no number", 606500, "606500", false, false},
      {"the name asked", "Solo", "Solo", false, true},
      {"the name asked, padded", "Solo", " Solo   ", false, true},
      {"the old name on its way", "Solo", "VOX 1", false, false},
      {"another name in the change's own answer", "Solo", "SOLO", true, true},
      {"a name that is no string", "Solo", 5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(settlesChange(c.asked, c.reported, c.ownAnswer), c.settles);
  }
}

// On the limit, a value reported meanwhile tells where the receiver went; the old value again,
// or a name emptied, tells nothing.
TEST(SscConfirmation, OnlyAnotherRealValueShowsWhereTheReceiverWent) {
  struct WentCase {
    std::string what;
    nlohmann::json before;
    nlohmann::json reported;
    bool went;
  };
  // A null before stands for an old value that was not known: any real name then counts as news,
  // but an empty one still does not.
  const std::vector<WentCase> cases = {
      {"another name", "VOX 1", "OTHER", true},
      {"the old name again", "VOX 1", "VOX 1", false},
      {"the old name, padded", "VOX 1", "VOX 1   ", false},
      {"an empty name", "VOX 1", "", false},
      {"a name of spaces", "VOX 1", "   ", false},
      {"a name when the old one was not known", nullptr, "OTHER", true},
      {"an empty name when the old one was not known", nullptr, "", false},
      {"another frequency", 600000, 606475.0, true},
      {"the old frequency again", 600000, 600000.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(showsWhereItWent(c.before, c.reported), c.went);
  }
}

}  // namespace
}  // namespace lintera::ssc
