#pragma once
// Applying the control app's batch of frequency and name changes.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/json_record.h"

namespace lintera {

class Log;
class Registry;

struct change {
  std::string ID;
  int64_t Ch = 0;
  int64_t FreqKHz = 0;
  std::string Name;
};

struct result {
  change Change;
  bool OK = false;
  std::string Error;
};

// The fields of "changes" in a request body.
JsonField changesField(std::vector<change>& target);
nlohmann::ordered_json resultJson(const result& outcome);

// The console line for one applied change; receiver: how the line names it (its label, or the ID
// asked for when no receiver has it).
std::string describeOutcome(const result& outcome, const std::string& receiver);

boost::asio::awaitable<result> applyOne(Registry& registry, change requested);
// Every receiver's changes in parallel, each receiver's in request order; results in request order.
boost::asio::awaitable<std::vector<result>> applyAll(Registry& registry, const Log& log,
                                                     const std::vector<change>& changes);

}  // namespace lintera
