#include "http/apply.h"

#include <cstdio>
#include <map>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/log.h"
#include "core/units.h"
#include "core/wait_group.h"
#include "registry/driver.h"
#include "registry/registry.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

// The name in double quotes with backslash escapes, printable letters (accents too) as they are.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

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

std::string describeOutcome(const result& outcome) {
  const change& c = outcome.Change;
  std::string description = c.ID + " canal " + std::to_string(c.Ch) + ": " + megahertz(double(c.FreqKHz)) + " MHz";
  if (!c.Name.empty()) description += " " + quoted(c.Name);
  if (!outcome.OK) return "Recusado  " + description + ": " + outcome.Error;
  if (!outcome.Error.empty()) return "Enviado   " + description + ", aviso: " + outcome.Error;
  return "Enviado   " + description + ", confirmado pelo receptor";
}

asio::awaitable<result> applyOne(Registry& registry, change requested) {
  result outcome{requested, false, ""};
  auto device = registry.getDevice(requested.ID);
  if (!device) {
    outcome.Error = "receptor não encontrado";
    co_return outcome;
  }
  // Keep the driver alive even if the receiver is removed meanwhile.
  auto driver = device->drv;
  int ch = static_cast<int>(requested.Ch);
  if (requested.FreqKHz > 0) {
    if (Error failed = co_await driver->setFreq(device, ch, requested.FreqKHz)) {
      outcome.Error = *failed;
      co_return outcome;
    }
  }
  outcome.OK = true;
  if (!requested.Name.empty()) {
    if (Error failed = co_await driver->setName(device, ch, requested.Name))
      outcome.Error = "frequência OK, mas o nome não foi aceito: " + *failed;
  }
  co_return outcome;
}

namespace {

// One receiver's changes, one after the other.
asio::awaitable<void> applyChain(Registry& registry, const Log& log, const std::vector<change>& changes,
                                 std::vector<result>& results, std::vector<size_t> positions) {
  for (size_t position : positions) {
    results[position] = co_await applyOne(registry, changes[position]);
    log.write(describeOutcome(results[position]));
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
    asio::co_spawn(executor, applyChain(registry, log, changes, results, positions),
                   [&allDone](std::exception_ptr) { allDone.done(); });
  }
  co_await allDone.wait();
  co_return results;
}

}  // namespace lintera
