#pragma once
// What an SSC receiver's reply does to its record, and where the confirmations
// and refusals that it carries go. No I/O: the driver feeds in datagrams.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "registry/device.h"

namespace lintera::ssc {

// The frequencies a channel takes: min to max kHz, in steps of step kHz from min.
struct TuningRange {
  int64_t minKHz = 0;
  int64_t maxKHz = 0;
  int64_t stepKHz = 0;
};

// The driver's pending set operations, as the reply handling reaches them.
struct ReplySink {
  // A reply carried member `key` ("frequency" or "name") of channel ch; a
  // frequency arrives as a real, a name as the text received. xid: the
  // transaction id that the reply echoed, when it did.
  virtual void resolve(int ch, const std::string& key, const nlohmann::json& value, std::optional<int64_t> xid) = 0;
  // The receiver reported an error; value is whatever it put there.
  virtual void resolveErr(const nlohmann::json& value, std::optional<int64_t> xid) = 0;
  // The receiver told the range it tunes channel ch to (Digital 6000: osc/limits).
  virtual void tuningRange(int ch, const TuningRange& range) = 0;
  virtual ~ReplySink() = default;
};

// One datagram as a reply: a JSON object, or none for anything else (invalid
// JSON, trailing data, other top-level types, numbers beyond a real's range).
std::optional<nlohmann::json> decodeReply(std::string_view datagram);

// Applies the reply to the receiver at time `now` (ms since the epoch): any reply
// is a sign of life; members of an unexpected type are skipped one by one.
void handleReply(Device& dev, const nlohmann::json& reply, int64_t now, ReplySink& sink);

}  // namespace lintera::ssc
