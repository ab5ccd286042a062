#include "app/config.h"

#include <algorithm>
#include <array>
#include <random>

#include "app/files.h"
#include "core/json_record.h"
#include "core/json_writer.h"

namespace lintera {
namespace {

constexpr const char* folderName = "QuorvexLintera";
constexpr const char* legacyFolderName = "ParovinLintera";
constexpr int64_t defaultPort = 47800;

std::optional<std::string> readWholeFile(const SystemPath& path) {
  std::FILE* in = openFile(path, "rb");
  if (in == nullptr) return std::nullopt;
  // A folder in the file's place opens but fails on the first read: that is unreadable, not empty.
  std::string text;
  std::array<char, 4096> chunk;
  while (size_t count = std::fread(chunk.data(), 1, chunk.size(), in)) text.append(chunk.data(), count);
  bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  return text;
}

JsonField hostsField(std::optional<std::vector<std::string>>& target) {
  return {"hosts", [&target](const nlohmann::ordered_json& v) {
            if (!v.is_array()) return false;
            std::vector<std::string> hosts;
            bool allStrings = true;
            for (const auto& item : v) {
              if (item.is_string())
                hosts.push_back(item.get<std::string>());
              else {
                hosts.emplace_back();
                allStrings = allStrings && item.is_null();
              }
            }
            target = std::move(hosts);
            return allStrings;
          }};
}

// Replaces the file in one step, so a crash or a full disk never leaves it half written.
void writeFileAtomically(const SystemPath& path, const std::string& text) {
  SystemPath temporary = withEnding(path, ".tmp");
  std::FILE* out = openFile(temporary, "wb");
  if (out == nullptr) return;
  setPosixMode(temporary, 0600);
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Closing flushes: a full disk shows here.
  if (std::fclose(out) != 0 || !written || !replaceFile(temporary, path)) removeFile(temporary);
}

}  // namespace

Config decodeConfig(const std::string& text) {
  Config config;
  auto value = nlohmann::ordered_json::parse(lenientJsonText(text), nullptr, false);
  if (value.is_discarded()) return config;
  readRecord(value, {stringField("code", config.Code), integerField("port", config.Port), hostsField(config.Hosts)});
  return config;
}

std::string encodeConfig(const Config& config) {
  nlohmann::ordered_json j;
  j["code"] = config.Code;
  j["port"] = config.Port;
  j["hosts"] = config.Hosts ? nlohmann::ordered_json(*config.Hosts) : nlohmann::ordered_json(nullptr);
  return toIndentedJson(j);
}

std::string newPairingCode() {
  std::random_device source;
  std::uniform_int_distribution<int> draw(100000, 999999);
  return std::to_string(draw(source));
}

ConfigStore::ConfigStore(SystemPath configHome) : home_(std::move(configHome)) {}

void ConfigStore::loadConfig(int64_t portFromCommandLine) {
  SystemPath folder = pathIn(home_, folderName);
  // A folder that already exists keeps the mode its owner gave it.
  if (makeFolders(folder)) setPosixMode(folder, 0755);
  path_ = pathIn(folder, "config.json");

  auto text = readWholeFile(path_);
  if (!text) text = readWholeFile(pathIn(pathIn(home_, legacyFolderName), "config.json"));
  if (text) config_ = decodeConfig(*text);

  if (config_.Code.size() != 6) config_.Code = newPairingCode();
  if (portFromCommandLine > 0) config_.Port = portFromCommandLine;
  // A port that TCP does not have would break every start; it counts as absent.
  if (config_.Port < 1 || config_.Port > 65535) config_.Port = defaultPort;
  saveConfig();
}

void ConfigStore::saveConfig() const { writeFileAtomically(path_, encodeConfig(config_)); }

void ConfigStore::rememberHosts(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  config_.Hosts = std::move(entries);
  saveConfig();
}

}  // namespace lintera
