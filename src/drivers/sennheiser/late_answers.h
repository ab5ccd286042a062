#pragma once
// Changes whose confirmation limit passed before the receiver answered them. A receiver that
// does not echo osc.xid answers in order but names no message: until the answer of such a
// change has come (or its own limit passed), an error or a value at its channel and member
// is taken as that answer, never as the answer to a newer change of the same channel.

#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "drivers/sennheiser/refusal.h"

namespace lintera::ssc {

struct LateChange {
  int ch;
  std::string key;       // "frequency" or "name"
  nlohmann::json asked;  // kHz, or the cleaned name
  std::optional<int64_t> xid;
  int64_t sentMs;  // steady clock
};

class LateAnswers {
 public:
  void expect(LateChange change) { changes_.push_back(std::move(change)); }
  // Forgets the changes sent limitMs or more before nowMs: their answers no longer come.
  void forgetOlderThan(int64_t nowMs, int64_t limitMs);
  // Whether the error is the answer to a late change (which is then answered): one that
  // carries its xid, or without an xid one at its channel (and member), or one without a path.
  bool takeError(const ErrorLeaf& leaf, std::optional<int64_t> xid);
  // Whether the value is the answer to a late change: one that carries its xid, or without an
  // xid the value that change asked for.
  bool takeValue(int ch, const std::string& key, const nlohmann::json& value, std::optional<int64_t> xid);
  // A change of the channel's member sent at sentMs has its answer: those sent before it had theirs.
  void answeredUpTo(int ch, const std::string& key, int64_t sentMs);
  bool empty() const { return changes_.empty(); }

 private:
  std::list<LateChange> changes_;  // oldest first
};

}  // namespace lintera::ssc
