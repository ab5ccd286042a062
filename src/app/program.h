#pragma once
// The process-wide objects, built in the start-up order and wired together.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "app/config.h"
#include "app/record_file.h"
#include "discovery/slp_listener.h"
#include "drivers/driver_factory.h"
#include "http/guess_throttle.h"
#include "http/router.h"
#include "http/services.h"
#include "protocol/brands.h"
#include "registry/channel_journal.h"
#include "registry/local_networks.h"
#include "registry/network_changes.h"
#include "registry/probe_add.h"
#include "registry/registry.h"
#include "registry/scan.h"

namespace lintera {

class Log;

struct ProgramSettings {
  SystemPath configHome;
  int64_t portFromCommandLine = 0;
  DriverTimings driverTimings;
  // Where the port that ew G3/G4 receivers answer to is opened: every network of this computer.
  std::string ewG3G4Address = "0.0.0.0";
  // The local UDP port that UHF-R receivers are asked from when it is free (they may answer to it).
  uint16_t uhfrPort = protocols::uhfR.port;
  ProbeTiming probeTiming;
  ScanTiming scanTiming;
  GuessLimits guessLimits;
  // This computer's networks: shown to the user and scanned when no range is given. Read off the
  // loop, about once a second.
  NetworkWatch::Read localNetworks = lintera::localNets;
  ConfigSaving configSaving;
  RecordLimits recordLimits;
  // How often the record looks for receivers gone offline or back.
  Duration receiverWatch = std::chrono::seconds(1);
  // How often the channels are compared with what was seen: one reading a second for the charts.
  Duration channelWatch = std::chrono::seconds(1);
};

class Program {
 public:
  // Loads the configuration and builds the route table.
  Program(const boost::asio::any_io_executor& executor, const Log& log, ProgramSettings settings);

  // The port is open: the record notes the start. Then adds every receiver that the configuration remembers.
  void started(const std::string& address);
  void restoreRemembered();
  // The user ends the program: the drivers leave their receivers as they found them, within the limit.
  boost::asio::awaitable<void> endOrderly(Duration limit);

  const ConfigStore& config() const { return config_; }
  Registry& registry() { return registry_; }
  const Router& router() const { return router_; }

 private:
  // The day's file beside the configuration gets every line of the log from now on.
  void keepRecord();

  ProgramSettings settings_;
  const Log& log_;
  ConfigStore config_;
  SharedDriverPorts driverPorts_;
  Registry registry_;
  NetworkWatch networks_;
  ChannelJournal channels_;
  SlpListener shureAnnouncements_;
  Scanner scanner_;
  int64_t lastContact_ = 0;
  GuessThrottle guesses_;
  Services services_;
  Router router_;
};

}  // namespace lintera
