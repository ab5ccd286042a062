/*
 * Matches incoming errors and values to changes that ran out of time. With an xid, that alone
 * decides; without one, the channel, the member and, for values, what was asked decide. A match
 * uses up one change, the oldest that fits.
 */
#include "drivers/sennheiser/late_answers.h"

#include <algorithm>

#include "drivers/sennheiser/confirmation.h"

namespace lintera::ssc {
namespace {

// For a change of rx1's name, an empty path, "rx1" alone and "rx1/name" fit; "rx1/frequency" and
// "rx2" do not.
bool atChange(const ErrorLeaf& leaf, const LateChange& change) {
  if (leaf.path.empty()) return true;
  if (leaf.path[0] != "rx" + std::to_string(change.ch)) return false;
  return leaf.path.size() == 1 || leaf.path[1] == change.key;
}

}  // namespace

void LateAnswers::forgetOlderThan(int64_t nowMs, int64_t limitMs) {
  // The limit itself counts as too old: with 10000, a change sent at 5000 goes at 15000.
  std::erase_if(changes_, [&](const LateChange& change) { return nowMs - change.sentMs >= limitMs; });
}

bool LateAnswers::takeError(const ErrorLeaf& leaf, std::optional<int64_t> xid) {
  auto answered = std::find_if(changes_.begin(), changes_.end(), [&](const LateChange& change) {
    // A change stored without an xid never matches an error that carries one.
    return xid ? change.xid == xid : atChange(leaf, change);
  });
  if (answered == changes_.end()) return false;
  changes_.erase(answered);
  return true;
}

bool LateAnswers::takeValue(int ch, const std::string& key, const nlohmann::json& value, std::optional<int64_t> xid) {
  auto answered = std::find_if(changes_.begin(), changes_.end(), [&](const LateChange& change) {
    if (xid) return change.xid == xid;
    return change.ch == ch && change.key == key && settlesChange(change.asked, value, false);
  });
  if (answered == changes_.end()) return false;
  changes_.erase(answered);
  return true;
}

void LateAnswers::answeredUpTo(int ch, const std::string& key, int64_t sentMs) {
  std::erase_if(changes_, [&](const LateChange& change) {
    // Changes sent in the same millisecond go too.
    return change.ch == ch && change.key == key && change.sentMs <= sentMs;
  });
}

}  // namespace lintera::ssc
