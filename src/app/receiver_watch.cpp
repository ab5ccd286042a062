#include "app/receiver_watch.h"

#include <set>

#include "app/unknown_models.h"
#include "core/log.h"
#include "core/timed.h"
#include "registry/receiver_label.h"
#include "registry/registry.h"

namespace lintera {

std::vector<std::string> receiverChanges(std::map<std::string, SeenReceiver>& seen,
                                         const std::vector<const ReceiverFields*>& receivers) {
  std::vector<std::string> lines;
  std::map<std::string, SeenReceiver> now;
  for (const ReceiverFields* each : receivers) {
    const ReceiverFields& receiver = *each;
    SeenReceiver before = seen.count(receiver.ID) ? seen[receiver.ID] : SeenReceiver{};
    SeenReceiver after{receiver.Online, receiver.Err};
    // Labels are made only for a line: every receiver is looked at every second.
    auto withText = [&] {
      std::string name = receiverLabel(receiver);
      return after.err.empty() ? name : name + " (" + after.err + ")";
    };
    if (after.online && !before.online)
      lines.push_back("Receptor online: " + withText());
    else if (!after.online && before.online)
      lines.push_back("Receptor sem resposta: " + withText());
    else if (!after.err.empty() && after.err != before.err)
      lines.push_back("Receptor " + receiverLabel(receiver) + ": " + after.err);
    now[receiver.ID] = std::move(after);
  }
  // Receivers removed are forgotten: added again, they start afresh.
  seen = std::move(now);
  return lines;
}

boost::asio::awaitable<void> watchReceivers(const Registry& registry, const Log& log, Duration period) {
  std::map<std::string, SeenReceiver> seen;
  std::set<std::string> toldUnknownModel;
  for (;;) {
    // The live records, not copies of every channel each second.
    auto records = registry.records();
    std::vector<const ReceiverFields*> receivers;
    receivers.reserve(records.size());
    for (const auto& record : records) receivers.push_back(record.get());
    for (const auto& line : receiverChanges(seen, receivers)) log.writeToRecord(line);
    for (const auto& line : unknownModelLines(toldUnknownModel, receivers)) log.writeToRecord(line);
    co_await sleepFor(period);
  }
}

}  // namespace lintera
