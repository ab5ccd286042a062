/*
 * Follows an error report from its JSON to the changes it refuses. errorLeaves flattens the report
 * into leaves, each with a place and perhaps a code, and the other functions judge those leaves:
 * refusalFor matches them to one pending change, refusesXid, aboutSubscription and refusedMeter
 * pick out errors that concern something else. The refusal text is what a user would read, so the
 * tests compare it word for word, in Portuguese.
 */
#include "drivers/sennheiser/refusal.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::ssc {
namespace {

// Four changes waiting at once, sent in the same moment (xid 1 to 4).
const std::vector<PendingChange> waiting = {
    {1, "frequency", 1, 1000},
    {1, "name", 2, 1000},
    {12, "frequency", 3, 1000},
    {12, "name", 4, 1000},
};

// The refusal of each waiting change, in the order above.
std::vector<std::optional<std::string>> refusalsOf(const std::string& errorValue, std::optional<int64_t> replyXid) {
  // Parsed once and matched against all the changes, so one report may refuse several of them.
  auto leaves = errorLeaves(nlohmann::json::parse(errorValue));
  std::vector<std::optional<std::string>> refusals;
  // The last argument is the send time of the oldest waiting change. All four were sent at 1000,
  // so an error without a path can reach every one.
  for (const auto& change : waiting) refusals.push_back(refusalFor(leaves, change, replyXid, 1000));
  return refusals;
}

TEST(SscRefusal, EachErrorRefusesOnlyTheChangesAtItsPath) {
  // An empty optional means not refused, which differs from a refusal without a code: that one
  // still has its text.
  const std::optional<std::string> none;
  const std::string code406 = "valor não aceito · código 406";
  const std::string code404 = "valor não aceito · código 404";
  const std::string code400 = "valor não aceito · código 400";
  struct PathCase {
    std::string what;
    std::string error;  // the value of osc.error as the receiver sent it
    std::optional<int64_t> replyXid;
    std::vector<std::optional<std::string>> refusals;  // rx1 frequency, rx1 name, rx12 frequency, rx12 name
  };
  // An error at a channel refuses both of its changes, one at or below a member refuses that
  // member only, and one without a path refuses all. Channel names must match exactly, so rx01 and
  // rx123 touch neither rx1 nor rx12. A reply xid narrows this further: 3 leaves only rx12's
  // frequency refused, and 9 leaves nothing, even where the path fits.
  const std::vector<PathCase> cases = {
      {"rx1 frequency", R"([{"rx1":{"frequency":[406,{"desc":"not acceptable"}]}}])", {}, {code406, none, none, none}},
      {"rx1 name", R"([{"rx1":{"name":[406,{"desc":"not acceptable"}]}}])", {}, {none, code406, none, none}},
      {"rx12 frequency", R"([{"rx12":{"frequency":[406]}}])", {}, {none, none, code406, none}},
      {"rx12 name", R"([{"rx12":{"name":[406]}}])", {}, {none, none, none, code406}},
      {"rx1 itself", R"([{"rx1":[404,{"desc":"not found"}]}])", {}, {code404, code404, none, none}},
      {"rx12 itself", R"([{"rx12":[404,{"desc":"not found"}]}])", {}, {none, none, code404, code404}},
      {"below rx1 frequency",
       R"([{"rx1":{"frequency":{"desc":"locked"}}}])",
       {},
       {"valor não aceito", none, none, none}},
      {"rx1 and rx12 in one report",
       R"([{"rx1":{"name":[406]}},{"rx12":{"frequency":[423]}}])",
       {},
       {none, code406, "valor não aceito · código 423", none}},
      {"another member of rx1", R"([{"rx1":{"mute":[404]}}])", {}, {none, none, none, none}},
      {"rx1 written with a leading zero", R"([{"rx01":{"frequency":[406]}}])", {}, {none, none, none, none}},
      {"rx123", R"([{"rx123":{"frequency":[406]}}])", {}, {none, none, none, none}},
      {"meter of rx1", R"([{"m":{"rx1":{"rssi":[403,{"desc":"subscribe only"}]}}}])", {}, {none, none, none, none}},
      {"meter of rx1, not found", R"([{"m":{"rx1":[404]}}])", {}, {none, none, none, none}},
      {"battery of tx1",
       R"([{"mates":{"tx1":{"battery":[424,{"desc":"failed dependency"}]}}}])",
       {},
       {none, none, none, none}},
      {"the transaction id", R"([{"osc":{"xid":[404]}}])", {}, {none, none, none, none}},
      {"whole message", R"([400,{"desc":"bad request"}])", {}, {code400, code400, code400, code400}},
      {"whole message, bare code", "400", {}, {code400, code400, code400, code400}},
      {"whole message, no code",
       "null",
       {},
       {"valor não aceito", "valor não aceito", "valor não aceito", "valor não aceito"}},
      {"whole message answering rx12's frequency", R"([400,{"desc":"bad request"}])", 3, {none, none, code400, none}},
      {"rx1 frequency answering its own message", R"([{"rx1":{"frequency":[406]}}])", 1, {code406, none, none, none}},
      {"rx1 frequency answering another message", R"([{"rx1":{"frequency":[406]}}])", 9, {none, none, none, none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusalsOf(c.error, c.replyXid), c.refusals);
  }
}

// Without a path or an xid only time can tell which change was meant, so the error goes to the
// changes sent close to the oldest one.
TEST(SscRefusal, WholeMessageErrorWithoutXidRefusesTheChangesOfTheOldestMoment) {
  auto leaves = errorLeaves(nlohmann::json::parse(R"([400,{"desc":"bad request"}])"));
  EXPECT_TRUE(refusalFor(leaves, {1, "frequency", 1, 1000}, std::nullopt, 1000));
  // The edge of the window is included: exactly sameMomentMs after 1000 is still refused, one
  // millisecond more is not.
  EXPECT_TRUE(refusalFor(leaves, {2, "frequency", 2, 1000 + sameMomentMs}, std::nullopt, 1000));
  EXPECT_FALSE(refusalFor(leaves, {3, "frequency", 3, 1001 + sameMomentMs}, std::nullopt, 1000));
}

TEST(SscRefusal, CodeIsTheFirstNumberOfTheLeaf) {
  struct CodeCase {
    std::string error;
    std::string refusal;
  };
  // Only a whole number of three digits is read as a code: 41 and 4060 are passed over, 406.0
  // counts as 406, and 406.5 and the string "406" do not count. Without a code the change is still
  // refused, with the shorter text.
  const std::vector<CodeCase> cases = {
      {R"([{"rx2":{"frequency":[406,{"desc":"not acceptable"}]}}])", "valor não aceito · código 406"},
      {R"([{"rx2":{"frequency":[406]}}])", "valor não aceito · código 406"},
      {R"([{"rx2":{"frequency":406}}])", "valor não aceito · código 406"},
      {R"([{"rx2":{"frequency":[406.0]}}])", "valor não aceito · código 406"},
      // Digits in the description are not the code.
      {R"([{"rx2":{"frequency":[406,{"desc":"470200 to 550000 kHz in steps of 25"}]}}])",
       "valor não aceito · código 406"},
      {R"([{"rx2":{"frequency":[422,{"desc":"step 1000"}]}}])", "valor não aceito · código 422"},
      {R"([{"rx2":{"frequency":[41]}}])", "valor não aceito"},
      {R"([{"rx2":{"frequency":[4060]}}])", "valor não aceito"},
      {R"([{"rx2":{"frequency":[406.5]}}])", "valor não aceito"},
      {R"([{"rx2":{"frequency":["406"]}}])", "valor não aceito"},
      {R"([{"rx2":{"frequency":[{"desc":"406"}]}}])", "valor não aceito"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The change is sent at 0 and the oldest moment is 0 too, so time plays no part and the path
    // alone decides.
    auto refusal = refusalFor(errorLeaves(nlohmann::json::parse(c.error)), {2, "frequency", 1, 0}, std::nullopt, 0);
    EXPECT_EQ(refusal, c.refusal);
  }
}

TEST(SscRefusal, AChangeSentWithoutATransactionIdIsNoOtherMessagesAnswer) {
  auto leaves = errorLeaves(nlohmann::json::parse(R"([{"rx1":{"frequency":[406]}}])"));
  EXPECT_EQ(refusalFor(leaves, {1, "frequency", std::nullopt, 0}, std::nullopt, 0), "valor não aceito · código 406");
  // The path fits, but the reply carries xid 4 and this change was sent without one, so the error
  // must belong to another message.
  EXPECT_EQ(refusalFor(leaves, {1, "frequency", std::nullopt, 0}, 4, 0), std::nullopt);
}

TEST(SscRefusal, AnErrorAtTheTransactionIdSaysTheReceiverDoesNotTakeIt) {
  struct XidCase {
    std::string error;
    bool refusesXid;
  };
  // Only the exact place osc.xid counts. An error at osc as a whole, or at an xid member under
  // rx1, says nothing about transaction ids.
  const std::vector<XidCase> cases = {
      {R"([{"osc":{"xid":[404,{"desc":"not found"}]}}])", true},
      {R"([{"osc":{"xid":[400]}},{"rx1":{"frequency":[406]}}])", true},
      {R"([{"osc":[404]}])", false},
      {R"([{"rx1":{"xid":[404]}}])", false},
      {R"([400,{"desc":"bad request"}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto leaves = errorLeaves(nlohmann::json::parse(c.error));
    // One report can hold several leaves, as in the second row, where the xid error comes along
    // with a refused frequency; one fitting leaf is enough.
    EXPECT_EQ(std::any_of(leaves.begin(), leaves.end(), refusesXid), c.refusesXid);
  }
}

TEST(SscRefusal, SubscriptionErrorsAreToldApartWhereverTheySit) {
  struct SubscriptionCase {
    std::string error;
    bool aboutSubscription;
  };
  // Either of two signs is enough: code 310 at any place, or a place at or below osc.state. A 403
  // at a meter has neither sign, and 3100 is not read as 310.
  const std::vector<SubscriptionCase> cases = {
      {R"([{"m":{"rx1":{"rssi":[310,{"desc":"subscription terminates"}]}}}])", true},
      {R"([{"rx1":{"frequency":[310,{"desc":"subscription terminates"}]}}])", true},
      {R"([310,{"desc":"subscription terminates"}])", true},
      {R"([{"osc":{"state":{"subscribe":[400,{"desc":"bad request"}]}}}])", true},
      {R"([{"osc":{"state":[404]}}])", true},
      {R"([{"rx1":{"frequency":[406]}}])", false},
      {R"([{"m":{"rx1":{"rssi":[403]}}}])", false},
      {R"([{"osc":{"xid":[404]}}])", false},
      {R"([{"rx1":{"frequency":[3100]}}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto leaves = errorLeaves(nlohmann::json::parse(c.error));
    // Must be an ASSERT: leaves[0] below would be undefined on an empty vector. A failure here
    // ends the whole test, so later rows do not run.
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(aboutSubscription(leaves[0]), c.aboutSubscription);
  }
}

TEST(SscRefusal, MeterErrorsNameTheChannelWithoutAMeter) {
  struct MeterCase {
    std::string error;
    std::vector<int> channels;
  };
  // Channels come out in the order of the report, 12 before 2, not sorted. An error at m itself
  // names no channel, and neither does one at tx1, since only rx names are read as channels.
  const std::vector<MeterCase> cases = {
      {R"([{"m":{"rx1":{"rssi":[403,{"desc":"subscribe only"}]}}}])", {1}},
      {R"([{"m":{"rx12":[404]}},{"m":{"rx2":{"rssi":[403]}}}])", {12, 2}},
      {R"([{"rx1":{"frequency":[406]}}])", {}},
      {R"([{"m":[400]}])", {}},
      {R"([{"m":{"tx1":[404]}}])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<int> channels;
    // refusedMeter gives an empty optional for leaves that name no meter, so those are skipped and
    // the list can stay empty.
    for (const auto& leaf : errorLeaves(nlohmann::json::parse(c.error)))
      if (auto ch = refusedMeter(leaf)) channels.push_back(*ch);
    EXPECT_EQ(channels, c.channels);
  }
}

}  // namespace
}  // namespace lintera::ssc
