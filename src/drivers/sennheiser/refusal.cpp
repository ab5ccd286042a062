#include "drivers/sennheiser/refusal.h"

#include <charconv>
#include <cmath>

#include "drivers/sennheiser/meter_traffic.h"

namespace lintera::ssc {
namespace {

using Json = nlohmann::json;

std::optional<int64_t> wholeNumber(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double number = value.get<double>();
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 1e15) return std::nullopt;
  return static_cast<int64_t>(number);
}

// Deeper than any real report; a datagram nested further is refused as a whole there.
constexpr int deepestLevel = 32;

// A leaf is a [code, {"desc": ...}] list, a bare code, or any other value that
// stands where a refusal stands (a refusal without a code). Lists of objects are
// the report's list of errors, all at the same place.
void collectLeaves(const Json& value, std::vector<std::string>& path, std::vector<ErrorLeaf>& leaves, int level) {
  bool list = value.is_array() && !value.empty() && (value.front().is_object() || value.front().is_array());
  if ((value.is_object() || list) && level == deepestLevel) {
    leaves.push_back({path, std::nullopt});
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      path.push_back(key);
      collectLeaves(member, path, leaves, level + 1);
      path.pop_back();
    }
  } else if (list) {
    for (const auto& element : value) collectLeaves(element, path, leaves, level + 1);
  } else if (value.is_array()) {
    if (!value.empty()) leaves.push_back({path, wholeNumber(value.front())});
  } else {
    leaves.push_back({path, wholeNumber(value)});
  }
}

// N of a key that is exactly "rx" and N's digits.
std::optional<int> receiverChannel(std::string_view key) {
  if (!key.starts_with("rx") || key.size() == 2) return std::nullopt;
  int number = 0;
  auto [end, error] = std::from_chars(key.data() + 2, key.data() + key.size(), number);
  if (error != std::errc{} || end != key.data() + key.size() || key[2] == '-' || key[2] == '0') return std::nullopt;
  return number;
}

bool refusesAtPath(const ErrorLeaf& leaf, const PendingChange& change) {
  if (leaf.path.empty() || receiverChannel(leaf.path[0]) != change.ch) return false;
  return leaf.path.size() == 1 || leaf.path[1] == change.key;
}

}  // namespace

std::vector<ErrorLeaf> errorLeaves(const nlohmann::json& errorValue) {
  std::vector<ErrorLeaf> leaves;
  std::vector<std::string> path;
  collectLeaves(errorValue, path, leaves, 0);
  return leaves;
}

std::optional<std::string> refusalFor(const std::vector<ErrorLeaf>& leaves, const PendingChange& change,
                                      std::optional<int64_t> replyXid, int64_t oldestSentMs) {
  bool ownReply = replyXid && replyXid == change.xid;
  if (replyXid && !ownReply) return std::nullopt;
  for (const auto& leaf : leaves) {
    bool wholeMessage = leaf.path.empty();
    bool refused = wholeMessage ? ownReply || change.sentMs - oldestSentMs <= sameMomentMs
                                : refusesAtPath(leaf, change);
    if (refused) return refusalText(leaf.code);
  }
  return std::nullopt;
}

bool refusesXid(const ErrorLeaf& leaf) {
  return leaf.path.size() >= 2 && leaf.path[0] == "osc" && leaf.path[1] == "xid";
}

bool aboutSubscription(const ErrorLeaf& leaf) {
  if (leaf.code == subscriptionEnds) return true;
  return leaf.path.size() >= 2 && leaf.path[0] == "osc" && leaf.path[1] == "state";
}

std::optional<int> refusedMeter(const ErrorLeaf& leaf) {
  if (leaf.path.size() < 2 || leaf.path[0] != "m") return std::nullopt;
  return receiverChannel(leaf.path[1]);
}

std::string refusalText(std::optional<int64_t> code) {
  std::string text = "valor não aceito";
  if (code && *code >= 100 && *code <= 999) text += " · código " + std::to_string(*code);
  return text;
}

}  // namespace lintera::ssc
