#include "app/config.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

#include "app/files.h"
#include "app/folder_listing.h"
#include "core/clock.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/log.h"

namespace lintera {
namespace {

constexpr const char* folderName = "QuorvexLintera";
constexpr const char* legacyFolderName = "ParovinLintera";
constexpr int64_t defaultPort = 47800;
constexpr const char* hostsByProtocolKey = "hostsByProtocol";
constexpr const char* alertsKey = "alerts";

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

JsonField hostsField(const char* key, std::optional<std::vector<std::string>>& target) {
  return {key, [&target](const nlohmann::ordered_json& v) {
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

std::vector<std::pair<const char*, int64_t AlertThresholds::*>> alertKeys() {
  return {{"batteryLowBars", &AlertThresholds::batteryLowBars},
          {"batteryCriticalBars", &AlertThresholds::batteryCriticalBars},
          {"batteryLowPercent", &AlertThresholds::batteryLowPercent},
          {"batteryCriticalPercent", &AlertThresholds::batteryCriticalPercent},
          {"batteryLowMinutes", &AlertThresholds::batteryLowMinutes},
          {"batteryCriticalMinutes", &AlertThresholds::batteryCriticalMinutes},
          {"rfFloorDbm", &AlertThresholds::rfFloorDbm},
          {"rfLostSeconds", &AlertThresholds::rfLostSeconds}};
}

// The thresholds object: every key it has replaces a default; one of the wrong type keeps it.
JsonField alertsField(std::optional<AlertThresholds>& target) {
  return {alertsKey, [&target](const nlohmann::ordered_json& v) {
            if (!v.is_object()) return false;
            AlertThresholds thresholds;
            std::vector<JsonField> fields;
            for (const auto& [key, member] : alertKeys()) fields.push_back(integerField(key, thresholds.*member));
            bool allRead = readRecord(v, fields);
            target = thresholds;
            return allRead;
          }};
}

// A folder that already exists keeps the mode its owner gave it.
void makeConfigFolder(const SystemPath& folder) {
  if (makeFolders(folder)) setPosixMode(folder, 0755);
}

// Replaces the file in one step, so a crash, a power cut or a full disk leaves the old file or
// the new one, never a part of either: the new text is on the disk before it takes the name.
Error writeFileAtomically(const SystemPath& path, const std::string& text) {
  // A folder removed meanwhile is made again.
  makeConfigFolder(folderOf(path));
  SystemPath temporary = withEnding(path, ".tmp");
  std::FILE* out = openFile(temporary, "wb");
  if (out == nullptr)
    return "não foi possível criar " + displayPath(temporary) + " (a pasta sumiu ou não aceita escrita).";
  setPosixMode(temporary, 0600);
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && flushToDisk(out);
  if (std::fclose(out) != 0 || !written) {
    removeFile(temporary);
    return "não foi possível escrever " + displayPath(temporary) + " até o fim (o disco pode estar cheio).";
  }
  if (!replaceFile(temporary, path)) {
    removeFile(temporary);
    return "não foi possível pôr o arquivo novo no lugar de " + displayPath(path) +
           " (outro programa o mantém aberto ou ele não aceita escrita).";
  }
  return std::nullopt;
}

// The first read that works within the attempts; none when every one failed.
std::optional<std::string> readWithRereads(const SystemPath& path, const ConfigRereads& rereads) {
  for (int attempt = 1;; ++attempt) {
    if (auto text = readWholeFile(path)) return text;
    if (attempt >= rereads.attempts) return std::nullopt;
    rereads.pause();
  }
}

std::optional<Config> decodeConfigObject(const std::string& text) {
  auto value = nlohmann::ordered_json::parse(lenientJsonText(text), nullptr, false);
  if (!value.is_object()) return std::nullopt;
  Config config;
  std::optional<std::vector<std::string>> byProtocol;
  readRecord(value,
             {stringField("code", config.Code), integerField("port", config.Port), hostsField("hosts", config.Hosts),
              hostsField(hostsByProtocolKey, byProtocol), alertsField(config.Alerts)});
  config.HostsByProtocol = byProtocol.value_or(std::vector<std::string>{});
  return config;
}

// "config-2026-12-16-214005.json" beside the file, with a number added when that name is taken.
SystemPath asideName(const SystemPath& folder) {
  std::tm now = localTime(std::time(nullptr));
  char stamp[80];  // room for any int the compiler can imagine in each field
  std::snprintf(stamp, sizeof stamp, "config-%04d-%02d-%02d-%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  SystemPath candidate = pathIn(folder, std::string(stamp) + ".json");
  for (int number = 2; !isAbsent(candidate); ++number)
    candidate = pathIn(folder, std::string(stamp) + "-" + std::to_string(number) + ".json");
  return candidate;
}

}  // namespace

Config decodeConfig(const std::string& text) { return decodeConfigObject(text).value_or(Config{}); }

std::string encodeConfig(const Config& config) {
  nlohmann::ordered_json j;
  j["code"] = config.Code;
  j["port"] = config.Port;
  j["hosts"] = config.Hosts ? nlohmann::ordered_json(*config.Hosts) : nlohmann::ordered_json(nullptr);
  // Absent while empty: the file stays as it was for every receiver that speaks its brand's usual one.
  if (!config.HostsByProtocol.empty()) j[hostsByProtocolKey] = config.HostsByProtocol;
  // Written back as the user set them, every key filled in; absent when never set.
  if (config.Alerts) {
    auto& alerts = j[alertsKey] = nlohmann::ordered_json::object();
    for (const auto& [key, member] : alertKeys()) alerts[key] = (*config.Alerts).*member;
  }
  return toIndentedJson(j);
}

std::string newPairingCode() {
  std::random_device source;
  std::uniform_int_distribution<int> draw(100000, 999999);
  return std::to_string(draw(source));
}

void ConfigRereads::pauseBetweenReads() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

ConfigStore::ConfigStore(SystemPath configHome, ConfigRereads rereads, ConfigSaving saving)
    : home_(std::move(configHome)), rereads_(std::move(rereads)), saving_(saving) {}

ConfigStore::~ConfigStore() = default;

void ConfigStore::loadConfig(int64_t portFromCommandLine, const Log& log) {
  SystemPath folder = pathIn(home_, folderName);
  makeConfigFolder(folder);
  path_ = pathIn(folder, "config.json");

  std::string problem;
  std::optional<std::string> text;
  if (!isAbsent(path_)) {
    text = readWithRereads(path_, rereads_);
    if (!text) problem = "a leitura falhou";
  }
  bool fromLegacy = false;
  if (!text) {
    // Absent or unreadable: the settings of the folder the program had before still serve.
    if (auto legacy = readWholeFile(pathIn(pathIn(home_, legacyFolderName), "config.json"))) {
      config_ = decodeConfig(*legacy);
      fromLegacy = true;
    }
  } else if (auto decoded = decodeConfigObject(*text)) {
    config_ = std::move(*decoded);
  } else {
    problem = "o conteúdo não é uma configuração em JSON válida";
  }

  if (!problem.empty()) {
    // The user's code and receivers may still be in there: it is never written over.
    SystemPath aside = asideName(folder);
    if (renameTo(path_, aside)) {
      log.write("O arquivo de configuração não pôde ser usado (" + problem + "): foi guardado como " +
                displayPath(aside) +
                (fromLegacy ? " e um novo é criado com a configuração da pasta antiga."
                            : " e um novo é criado, com outro código de pareamento."));
    } else {
      writable_ = false;
      log.write("O arquivo de configuração " + displayPath(path_) + " não pôde ser usado (" + problem +
                ") nem guardado à parte: fica como está, e nada do que mudar nesta execução será gravado.");
    }
  }

  if (config_.Code.size() != 6) config_.Code = newPairingCode();
  if (portFromCommandLine > 0) config_.Port = portFromCommandLine;
  // A port that TCP does not have would break every start; it counts as absent.
  if (config_.Port < 1 || config_.Port > 65535) config_.Port = defaultPort;
  if (writable_)
    saver_ = std::make_unique<ConfigSaver>(
        [path = path_](const std::string& text) { return writeFileAtomically(path, text); }, displayPath(path_), log,
        saving_);
  saveConfig();
  // Before serving starts: the code that the banner shows is on the disk.
  flushSaves();
}

void ConfigStore::saveConfig() const {
  if (saver_) saver_->save(encodeConfig(config_));
}

bool ConfigStore::flushSaves() const { return !saver_ || saver_->flush(); }

void ConfigStore::rememberHosts(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  // "addr|brand|protocol": a second bar (a host holds none) names another protocol.
  auto byProtocol = std::stable_partition(entries.begin(), entries.end(), [](const std::string& entry) {
    return std::count(entry.begin(), entry.end(), '|') < 2;
  });
  config_.HostsByProtocol.assign(byProtocol, entries.end());
  entries.erase(byProtocol, entries.end());
  config_.Hosts = std::move(entries);
  saveConfig();
}

}  // namespace lintera
