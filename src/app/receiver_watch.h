#pragma once
// The record's view of the receivers: each one going offline and coming back, and every new
// text (a hint, a failure) it shows. It watches the registry, so the drivers stay as they are.

#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/duration.h"
#include "registry/device.h"

namespace lintera {

class Log;
class Registry;

// What was last seen of one receiver.
struct SeenReceiver {
  bool online = false;
  std::string err;
};

// The log lines for what changed since the last look, in list order; updates what was seen.
// A receiver seen for the first time counts as offline without a text until then.
std::vector<std::string> receiverChanges(std::map<std::string, SeenReceiver>& seen,
                                         const std::vector<const ReceiverFields*>& receivers);

// Looks at the registry every period, for as long as the loop runs.
boost::asio::awaitable<void> watchReceivers(const Registry& registry, const Log& log, Duration period);

}  // namespace lintera
