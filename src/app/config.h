#pragma once
// The program's only settings: pairing code, port and remembered receivers,
// kept in config.json in the user's configuration folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config_saver.h"
#include "app/files.h"
#include "registry/channel_events.h"

namespace lintera {

class Log;

struct Config {
  std::string Code;
  int64_t Port = 0;
  std::optional<std::vector<std::string>> Hosts;  // null until first rebuilt
  // The receivers that speak another protocol than their brand's usual one ("addr|brand|protocol"),
  // under a key of their own: an older version, which cannot speak to them, skips them.
  std::vector<std::string> HostsByProtocol;
  // Where batteries count as low or critical and RF as lost ("alerts"); none: the defaults. A key
  // left out of the file keeps its default.
  std::optional<AlertThresholds> Alerts;
};

// Fills a Config from the file's text; fields of the wrong type stay empty.
Config decodeConfig(const std::string& text);
std::string encodeConfig(const Config& config);

// How a file that is there but cannot be read is tried again: an antivirus or a backup tool may
// hold it for a moment.
struct ConfigRereads {
  int attempts = 10;
  std::function<void()> pause = [] { pauseBetweenReads(); };

  static void pauseBetweenReads();
};

class ConfigStore {
 public:
  // configHome: the user's configuration directory (the folders are made inside it).
  explicit ConfigStore(SystemPath configHome, ConfigRereads rereads = {}, ConfigSaving saving = {});
  ~ConfigStore();

  // Reads the file (or the legacy one), makes a pairing code when needed and writes it back.
  // A file that cannot be read or understood is never overwritten: it is renamed aside first, and
  // the log says where it went. One that cannot even be renamed stays as it is, and this run
  // writes nothing.
  // From here on the file is written off the caller's thread (ConfigSaver), and the log says when
  // it could not be.
  void loadConfig(int64_t portFromCommandLine, const Log& log);
  void saveConfig() const;
  // Installs the receivers' entries (sorted here, and each in its list) and has the file written.
  void rememberHosts(std::vector<std::string> entries);
  // Waits until the newest save has been tried; true when the file holds it.
  bool flushSaves() const;

  const Config& config() const { return config_; }
  const SystemPath& path() const { return path_; }

 private:
  SystemPath home_;
  ConfigRereads rereads_;
  ConfigSaving saving_;
  SystemPath path_;
  Config config_;
  bool writable_ = true;
  std::unique_ptr<ConfigSaver> saver_;
};

// A new pairing code: six digits from the system's cryptographic random source.
std::string newPairingCode();

// The user's configuration directory, or "." when the system names none.
SystemPath userConfigHome();

}  // namespace lintera
