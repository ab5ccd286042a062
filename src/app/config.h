#pragma once
// The program's only settings: pairing code, port and remembered receivers,
// kept in config.json in the user's configuration folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/files.h"

namespace lintera {

struct Config {
  std::string Code;
  int64_t Port = 0;
  std::optional<std::vector<std::string>> Hosts;  // null until first rebuilt
};

// Fills a Config from the file's text; fields of the wrong type stay empty.
Config decodeConfig(const std::string& text);
std::string encodeConfig(const Config& config);

class ConfigStore {
 public:
  // configHome: the user's configuration directory (the folders are made inside it).
  explicit ConfigStore(SystemPath configHome);

  // Reads the file (or the legacy one), makes a pairing code when needed and writes it back.
  void loadConfig(int64_t portFromCommandLine);
  void saveConfig() const;
  // Installs the receivers' entries (sorted here) and writes the file.
  void rememberHosts(std::vector<std::string> entries);

  const Config& config() const { return config_; }
  const SystemPath& path() const { return path_; }

 private:
  SystemPath home_;
  SystemPath path_;
  Config config_;
};

// A new pairing code: six digits from the system's cryptographic random source.
std::string newPairingCode();

// The user's configuration directory, or "." when the system names none.
SystemPath userConfigHome();

}  // namespace lintera
