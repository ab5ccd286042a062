#pragma once
// How an SSC receiver's error report refuses pending set operations: each error
// sits at the path of what it refuses, with its code first in the leaf's
// [code, {"desc": ...}]; an error without a path refuses the whole message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lintera::ssc {

// One error of a report: where it sits and its code.
struct ErrorLeaf {
  std::vector<std::string> path;  // empty: the whole message
  std::optional<int64_t> code;    // the leaf's first number, when it is a whole one
};

// Every error of the value of osc.error.
std::vector<ErrorLeaf> errorLeaves(const nlohmann::json& errorValue);

// A pending change as a refusal sees it.
struct PendingChange {
  int ch;
  std::string_view key;        // "frequency" or "name"
  std::optional<int64_t> xid;  // the transaction id its message carried, if it carried one
  int64_t sentMs;              // when its message went out (a steady clock)
};

// Changes sent this close together count as sent in the same moment.
constexpr int64_t sameMomentMs = 50;

// The refusal text for the change, or none when no error of the report refuses it:
// an error at rxN.key (or below it) or at rxN itself; an error without a path, when
// the report answers the change's own message (its xid) or, without an xid, when the
// change went out in the same moment as the oldest pending one. A report that
// carries another message's xid refuses nothing of this change.
std::optional<std::string> refusalFor(const std::vector<ErrorLeaf>& leaves, const PendingChange& change,
                                      std::optional<int64_t> replyXid, int64_t oldestSentMs);

// Whether the error refuses the transaction id itself: the receiver does not take osc.xid.
bool refusesXid(const ErrorLeaf& leaf);

// Whether the error is about a subscription: its end (310, "subscription terminates"), wherever
// it sits, or any error under osc.state. It calls for a renewal, never refuses a change.
bool aboutSubscription(const ErrorLeaf& leaf);

// The channel N of an error under m.rxN: that channel has no meter to ask for.
std::optional<int> refusedMeter(const ErrorLeaf& leaf);

// "valor não aceito", followed by " · código NNN" for a three-digit code.
std::string refusalText(std::optional<int64_t> code);

}  // namespace lintera::ssc
