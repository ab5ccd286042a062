/*
 * Covers changes whose answer did not come within the limit and may still arrive. A LateAnswers
 * keeps each one with its channel, member, asked value, transaction id and send time. An error or
 * a value that fits an entry is taken as its answer and removes it; a later answer for the same
 * member, or enough time, removes it too. Tests start from the same two entries.
 */
#include "drivers/sennheiser/late_answers.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::ssc {
namespace {

// Two changes whose limit passed: channel 1's frequency (xid 1, sent at 1000) and its name (xid 2, at 1100).
LateAnswers twoLateChanges() {
  LateAnswers late;
  late.expect({1, "frequency", 2000000, 1, 1000});
  late.expect({1, "name", "Solo", 2, 1100});
  return late;
}

// Keeps only the first leaf, so the error text given here should hold one; at() throws if there is
// none.
ErrorLeaf leafOf(const std::string& error) { return errorLeaves(nlohmann::json::parse(error)).at(0); }

TEST(SscLateAnswers, AnErrorAtALateChangesPlaceIsItsAnswer) {
  struct ErrorCase {
    std::string what;
    std::string error;
    std::optional<int64_t> xid;
    bool taken;
  };
  // Without an xid the path decides, and an error at the whole channel or at no path fits too.
  // With an xid, that must match as well: 1 belongs to the frequency, 7 to neither entry.
  const std::vector<ErrorCase> cases = {
      {"at the frequency", R"([{"rx1":{"frequency":[406]}}])", std::nullopt, true},
      {"at the name", R"([{"rx1":{"name":[406]}}])", std::nullopt, true},
      {"at the channel", R"([{"rx1":[404]}])", std::nullopt, true},
      {"without a path", R"([400,{"desc":"bad request"}])", std::nullopt, true},
      {"at another channel", R"([{"rx2":{"frequency":[406]}}])", std::nullopt, false},
      {"at another member", R"([{"rx1":{"mute":[406]}}])", std::nullopt, false},
      {"with the late change's xid", R"([{"rx1":{"frequency":[406]}}])", 1, true},
      {"with another message's xid", R"([{"rx1":{"frequency":[406]}}])", 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, because a taken answer removes its entry and would change the next
    // row's result.
    LateAnswers late = twoLateChanges();
    EXPECT_EQ(late.takeError(leafOf(c.error), c.xid), c.taken);
  }
}

TEST(SscLateAnswers, EachLateChangeTakesOneAnswer) {
  LateAnswers late = twoLateChanges();
  auto refusal = leafOf(R"([{"rx1":{"frequency":[406]}}])");
  EXPECT_TRUE(late.takeError(refusal, std::nullopt));
  // The same refusal finds nothing the second time: the frequency entry is gone, and the name
  // entry sits at another path.
  EXPECT_FALSE(late.takeError(refusal, std::nullopt));
  EXPECT_TRUE(late.takeError(leafOf(R"([{"rx1":{"name":[406]}}])"), std::nullopt));
  EXPECT_TRUE(late.empty());
}

TEST(SscLateAnswers, AValueIsALateChangesAnswerWhenItIsWhatItAsked) {
  struct ValueCase {
    std::string what;
    int ch;
    std::string key;
    nlohmann::json value;
    std::optional<int64_t> xid;
    bool taken;
  };
  // An xid outweighs the value in both directions: "SOLO" is taken with xid 2 although "Solo" was
  // asked, and "Solo" is not taken with xid 9.
  const std::vector<ValueCase> cases = {
      {"the frequency asked", 1, "frequency", 2000000.0, std::nullopt, true},
      {"another frequency", 1, "frequency", 606500.0, std::nullopt, false},
      {"the name asked", 1, "name", "Solo", std::nullopt, true},
      {"the same name on another channel", 2, "name", "Solo", std::nullopt, false},
      {"another name with the late change's xid", 1, "name", "SOLO", 2, true},
      {"the name asked with another xid", 1, "name", "Solo", 9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LateAnswers late = twoLateChanges();
    EXPECT_EQ(late.takeValue(c.ch, c.key, c.value, c.xid), c.taken);
  }
}

TEST(SscLateAnswers, ALaterChangesAnswerOrTheLimitEndsTheWait) {
  LateAnswers late = twoLateChanges();
  // The frequency was sent at 1000, before 1500, so its wait ends here and the error below no
  // longer has an owner.
  late.answeredUpTo(1, "frequency", 1500);
  EXPECT_FALSE(late.takeError(leafOf(R"([{"rx1":{"frequency":[406]}}])"), std::nullopt));
  // One millisecond before the name was sent at 1100, so that entry stays.
  late.answeredUpTo(1, "name", 1099);
  // The name's age is 11099 - 1100 = 9999, still under the limit of 10000. At 11100 it reaches
  // 10000 and is dropped, so the limit itself counts as too old.
  late.forgetOlderThan(11099, 10000);
  EXPECT_FALSE(late.empty());
  late.forgetOlderThan(11100, 10000);
  EXPECT_TRUE(late.empty());
}

}  // namespace
}  // namespace lintera::ssc
