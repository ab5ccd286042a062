#include "http/apply.h"

#include <limits>
#include <map>

#include <boost/asio/this_coro.hpp>

#include "core/log.h"
#include "core/quoted.h"
#include "core/spawn.h"
#include "core/units.h"
#include "core/wait_group.h"
#include "protocol/name_cleaning.h"
#include "registry/driver.h"
#include "registry/receiver_label.h"
#include "registry/registry.h"

namespace lintera {
namespace asio = boost::asio;

JsonField changesField(std::vector<change>& target) {
  return {"changes", [&target](const nlohmann::ordered_json& v) {
            if (!v.is_array()) return false;
            bool allRead = true;
            target.clear();
            for (const auto& item : v) {
              change c;
              allRead = readRecord(item, {stringField("id", c.ID), integerField("ch", c.Ch),
                                          integerField("freqKHz", c.FreqKHz), stringField("name", c.Name)}) &&
                        allRead;
              target.push_back(std::move(c));
            }
            return allRead;
          }};
}

nlohmann::ordered_json resultJson(const result& outcome) {
  nlohmann::ordered_json j;
  j["id"] = outcome.Change.ID;
  j["ch"] = outcome.Change.Ch;
  j["freqKHz"] = outcome.Change.FreqKHz;
  j["name"] = outcome.Change.Name;
  j["ok"] = outcome.OK;
  if (!outcome.Error.empty()) j["error"] = outcome.Error;
  return j;
}

std::string describeOutcome(const result& outcome, const std::string& receiver) {
  const change& c = outcome.Change;
  std::string description = receiver + " canal " + std::to_string(c.Ch);
  // A name-only change has no frequency to show.
  std::string separator = ": ";
  if (c.FreqKHz > 0) {
    description += separator + megahertz(double(c.FreqKHz)) + " MHz";
    separator = " ";
  }
  if (!c.Name.empty()) description += separator + quotedForLog(c.Name);
  if (!outcome.OK) return "Recusado  " + description + ": " + outcome.Error;
  if (!outcome.Error.empty()) return "Enviado   " + description + ", aviso: " + outcome.Error;
  return "Enviado   " + description + ", confirmado pelo receptor";
}

namespace {

// Marks the channel as being changed by this program for as long as it lives.
class ChangeOnItsWay {
 public:
  ChangeOnItsWay(OwnChanges& changes, std::string id, int ch) : changes_(changes), id_(std::move(id)), ch_(ch) {
    changes_.begin(id_, ch_);
  }
  ~ChangeOnItsWay() { changes_.end(id_, ch_); }
  ChangeOnItsWay(const ChangeOnItsWay&) = delete;
  ChangeOnItsWay& operator=(const ChangeOnItsWay&) = delete;

 private:
  OwnChanges& changes_;
  std::string id_;
  int ch_;
};

}  // namespace

asio::awaitable<result> applyOne(Registry& registry, change requested) {
  result outcome{requested, false, ""};
  auto device = registry.getDevice(requested.ID);
  if (!device) {
    outcome.Error = "receptor não encontrado";
    co_return outcome;
  }
  // Channels count from 1; a number beyond int must not wrap round to a real channel.
  if (requested.Ch < 1 || requested.Ch > std::numeric_limits<int>::max()) {
    outcome.Error = "número de canal inválido: " + std::to_string(requested.Ch);
    co_return outcome;
  }
  // Keep the driver alive even if the receiver is removed meanwhile.
  auto driver = device->drv;
  if (Error refused = driver->refusesChanges()) {
    outcome.Error = *refused;
    co_return outcome;
  }
  int ch = static_cast<int>(requested.Ch);
  // What the receiver reports meanwhile is this change's doing, not a change made at the receiver.
  ChangeOnItsWay onItsWay(registry.ownChanges(), requested.ID, ch);
  if (requested.FreqKHz > 0) {
    if (Error failed = co_await driver->setFreq(device, ch, requested.FreqKHz)) {
      outcome.Error = *failed;
      co_return outcome;
    }
  }
  outcome.OK = true;
  if (!requested.Name.empty()) {
    // A name with nothing that the receivers take would send nothing, which confirms nothing.
    // (Cutting a cleaned name to length never empties it, so the length does not matter here.)
    Error failed = "nenhum caractere do nome é aceito pelo receptor";
    if (!cleanName(requested.Name, requested.Name.size()).empty())
      failed = co_await driver->setName(device, ch, requested.Name);
    if (failed) outcome.Error = "frequência OK, mas o nome não foi aceito: " + *failed;
  }
  co_return outcome;
}

namespace {

// One receiver's changes, one after the other.
asio::awaitable<void> applyChain(Registry& registry, const Log& log, const std::vector<change>& changes,
                                 std::vector<result>& results, std::vector<size_t> positions) {
  for (size_t position : positions) {
    results[position] = co_await applyOne(registry, changes[position]);
    auto device = registry.getDevice(changes[position].ID);
    log.write(describeOutcome(results[position], device ? receiverLabel(*device) : changes[position].ID));
  }
}

}  // namespace

asio::awaitable<std::vector<result>> applyAll(Registry& registry, const Log& log, const std::vector<change>& changes) {
  std::vector<result> results(changes.size());
  std::map<std::string, std::vector<size_t>> positionsById;
  for (size_t i = 0; i < changes.size(); ++i) positionsById[changes[i].ID].push_back(i);

  auto executor = co_await asio::this_coro::executor;
  WaitGroup allDone(executor);
  for (const auto& [id, positions] : positionsById) {
    allDone.add();
    spawnTask(executor, applyChain(registry, log, changes, results, positions), [&allDone] { allDone.done(); });
  }
  co_await allDone.wait();
  co_return results;
}

}  // namespace lintera
