#include "app/receiver_watch.h"

#include <set>
#include <string_view>

#include "app/unknown_models.h"
#include "core/log.h"
#include "core/timed.h"
#include "registry/receiver_label.h"
#include "registry/registry.h"

namespace lintera {

std::vector<std::string> receiverChanges(std::map<std::string, SeenReceiver>& seen,
                                         const std::vector<const ReceiverFields*>& receivers) {
  std::vector<std::string> lines;
  // Every receiver is looked at every second: what was seen is updated in place, and labels are
  // made only for a line.
  for (const ReceiverFields* each : receivers) {
    const ReceiverFields& receiver = *each;
    SeenReceiver& before = seen[receiver.ID];
    auto withText = [&] {
      std::string name = receiverLabel(receiver);
      return receiver.Err.empty() ? name : name + " (" + receiver.Err + ")";
    };
    if (receiver.Online && !before.online)
      lines.push_back("Receptor online: " + withText());
    else if (!receiver.Online && before.online)
      lines.push_back("Receptor sem resposta: " + withText());
    else if (!receiver.Err.empty() && receiver.Err != before.err)
      lines.push_back("Receptor " + receiverLabel(receiver) + ": " + receiver.Err);
    before.online = receiver.Online;
    if (before.err != receiver.Err) before.err = receiver.Err;
  }
  // Receivers removed are forgotten: added again, they start afresh.
  if (seen.size() > receivers.size()) {
    std::set<std::string_view> listed;
    for (const ReceiverFields* each : receivers) listed.insert(each->ID);
    std::erase_if(seen, [&](const auto& entry) { return !listed.contains(entry.first); });
  }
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
