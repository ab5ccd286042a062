/*
 * Ties configuration, registry, network scanning, log and web routes together mostly through
 * callbacks that read the current state when called, so a request sees the port or code as it is
 * then. The constructor loads the configuration and builds the routes; started and
 * restoreRemembered follow once the port is open, and endOrderly comes last, while the loop still
 * runs. Changes in the registry flow back into the configuration through rememberHosts.
 */
#include "app/program.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

#include "app/channel_watch.h"
#include "app/receiver_watch.h"
#include "app/record_file.h"
#include "app/report_file.h"
#include "app/restore.h"
#include "core/clock.h"
#include "core/identity.h"
#include "core/log.h"
#include "core/spawn.h"
#include "drivers/ew_g/shared_port.h"
#include "http/api.h"
#include "registry/network_changes.h"

namespace lintera {
namespace asio = boost::asio;

// Members are built in the order the class declares them, whatever the order here: settings_ comes
// first because the others read it, and services_ comes after the objects it refers to. The
// callbacks capture this and the log is held by reference, so the Program must stay at its address
// and the log must outlive it.
Program::Program(const asio::any_io_executor& executor, const Log& log, ProgramSettings settings)
    : settings_(std::move(settings)),
      log_(log),
      config_(settings_.configHome, {}, settings_.configSaving),
      driverPorts_(makeSharedDriverPorts(executor, log, settings_.ewG3G4Address, settings_.driverTimings.ewg,
                                         settings_.uhfrPort)),
      registry_(
          executor, log,
          [this, executor](const std::string& brand, const std::string& protocol) {
            return makeDriver(brand, protocol, executor, settings_.driverTimings, driverPorts_);
          },
          [this] { config_.rememberHosts(registry_.rememberedEntries()); }),
      networks_(executor, settings_.localNetworks, std::chrono::seconds(1), [this] { wakeSilentReceivers(registry_); }),
      shureAnnouncements_(executor, log, [this] { return addressesOf(networks_.current()); }),
      scanner_(
          registry_, log, [this] { return networks_.current(); }, shureAnnouncements_, settings_.scanTiming),
      guesses_(settings_.guessLimits),
      services_{executor,
                [this] { return config_.config().Code; },
                [this] { return config_.config().Port; },
                registry_,
                scanner_.state(),
                log,
                lastContact_,
                guesses_,
                [this](std::string host) {
                  return probeAdd(registry_, std::move(host), settings_.probeTiming, *driverPorts_.ewG3G4);
                },
                [this] { return labelsOf(networks_.current()); },
                [this](std::string range) { return scanner_.discover(std::move(range)); },
                [this](std::string name, std::string text) {
                  return saveInFolder(recordFolderBeside(config_.path()), std::move(name), std::move(text));
                },
                channels_} {
  watchForBugs(asio::query(executor, asio::execution::context), log);
  // Has to precede the lines below: the thresholds come from the loaded configuration, with
  // defaults when it has none.
  config_.loadConfig(settings_.portFromCommandLine, log);
  channels_.setThresholds(config_.config().Alerts.value_or(AlertThresholds{}));
  keepRecord();
  router_ = newMux(services_);
  shureAnnouncements_.start();
}

void Program::keepRecord() {
  auto record = std::make_shared<RecordFile>(recordFolderBeside(config_.path()), settings_.recordLimits);
  // Read before the log gets its writer, so no line written through this record is among them. The
  // lambda shares ownership of the record, which keeps it alive after this function returns.
  auto earlier = record->lastLines(std::time(nullptr), Log::recentCount);
  log_.keepRecord([record](std::time_t when, std::string_view message) { return record->add(when, message); },
                  std::move(earlier));
}

void Program::started(const std::string& address) {
  // Written before the watchers are spawned, so the opening line precedes anything they report.
  log_.writeToRecord("Lintera aberto, versão " + std::string(appVersion) + ", painel em http://" + address);
  spawnTask(services_.executor, watchReceivers(registry_, log_, settings_.receiverWatch));
  spawnTask(services_.executor, watchChannels(registry_, channels_, log_, settings_.channelWatch));
}

void Program::restoreRemembered() {
  // Adding receivers replaces the lists; walk the ones that were loaded.
  auto remembered = config_.config().Hosts.value_or(std::vector<std::string>{});
  const auto& otherProtocols = config_.config().HostsByProtocol;
  // Copied in before the loop too, since otherProtocols only refers to the live configuration that
  // addDevice can change.
  remembered.insert(remembered.end(), otherProtocols.begin(), otherProtocols.end());
  // An entry that can't be parsed is passed over and the rest are still added.
  for (const auto& entry : remembered)
    if (auto receiver = parseRemembered(entry))
      registry_.addDevice(receiver->host, receiver->port, receiver->brand, receiver->protocol, Found::remembered);
}

asio::awaitable<void> Program::endOrderly(Duration limit) {
  // The closing line waits for the drivers to finish; the caller stops the loop only after this
  // coroutine ends.
  co_await registry_.endAll(limit);
  log_.writeToRecord("Lintera fechado pelo usuário");
}

}  // namespace lintera
