#pragma once
// The process-wide things the routes read and change, built once by the program's start.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/error.h"

namespace lintera {

class ChannelJournal;
class GuessThrottle;
class Log;
class Registry;
struct ScanState;
struct Device;

struct Services {
  boost::asio::any_io_executor executor;
  // The pairing code the control app sends, and the port the program listens on.
  std::function<std::string()> pairingCode;
  std::function<int64_t()> port;
  Registry& registry;
  ScanState& scan;
  const Log& log;
  // When the control app last passed the pairing check (milliseconds, 0 before).
  int64_t& lastContact;
  // Wrong pairing codes from pages other than the control app's.
  GuessThrottle& guesses;
  // Probes a typed address and adds the receiver that answers.
  std::function<boost::asio::awaitable<std::pair<std::shared_ptr<Device>, Error>>(std::string)> probeAdd;
  std::function<std::vector<std::string>()> localIPs;
  // Runs one network scan to its end; the route starts it in a task of its own.
  std::function<boost::asio::awaitable<void>(std::string range)> discover;
  // Writes a text file of that name into the record's folder, off the loop: its path, or why not.
  std::function<boost::asio::awaitable<std::pair<std::string, Error>>(std::string name, std::string text)>
      saveToRecordFolder;
  // Every channel's events, alerts and last minutes of levels.
  const ChannelJournal& channels;
};

}  // namespace lintera
