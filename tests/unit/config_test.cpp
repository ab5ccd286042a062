/*
 * Drives ConfigStore against real files in temporary home folders and compares both the settings
 * in memory and the bytes on disk. The usual path is to prepare a file or folder, call loadConfig,
 * then flushSaves, and only then read config.json, because saves are written on another thread.
 * Some tests make reads or writes fail, by a folder standing where a file belongs or by a limit on
 * file size, and look at retries, log lines and files kept aside. The last test drives ConfigSaver
 * alone, with a writer it can hold still.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "app/config.h"
#include "core/log.h"
#include "support/test_program.h"

namespace lintera {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;
using testing::writeFile;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// regex_match needs the whole string to fit, so this accepts 100000 to 999999 and refuses 012345
// or a seventh digit. A code read from a file need not fit it: abcdef is kept on load.
bool isMadeCode(const std::string& code) { return std::regex_match(code, std::regex("[1-9][0-9]{5}")); }

const Log quiet([](std::string_view) {});

// The log lines the store wrote, kept for the test to read.
struct LogLines {
  std::vector<std::string> lines;
  // The sink holds this, so the struct must stay where it was built. lines is declared first and
  // so outlives the log. Read it only after log.flush(), because the sink runs on the log's own
  // thread.
  Log log{[this](std::string_view line) { lines.emplace_back(line); }};
};

// Every name in the configuration folder.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified. After sorting, a file kept aside comes first, since the '-' in
  // config- is below the '.' in config.json.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Config, LoadCases) {
  struct Case {
    std::string description;
    std::optional<std::string> file;    // config.json in the new folder
    std::optional<std::string> legacy;  // config.json in the legacy folder
    int64_t commandLinePort;
    std::optional<std::string> code;  // none: a newly made code
    int64_t port;
    std::optional<std::vector<std::string>> hosts;
  };
  // A nonzero command-line port beats the file, and 47800 is used when neither gives a valid one.
  // A field of the wrong type falls back alone: with port "5000" as a string, code 444444 and the
  // hosts are kept. In these rows the legacy file counts only when the new one is absent; broken
  // JSON in the new file leads to a new code, not to 222222.
  const std::vector<Case> cases = {
      {"first start", std::nullopt, std::nullopt, 0, std::nullopt, 47800, std::nullopt},
      {"five-character code", R"({"code":"12345","port":47800})", std::nullopt, 0, std::nullopt, 47800, std::nullopt},
      {"any six bytes stay", R"({"code":"abcdef"})", std::nullopt, 0, "abcdef", 47800, std::nullopt},
      {"port from the file", R"({"code":"111111","port":5000})", std::nullopt, 0, "111111", 5000, std::nullopt},
      {"command line wins", R"({"code":"111111","port":5000})", std::nullopt, 6000, "111111", 6000, std::nullopt},
      {"negative port counts as absent", R"({"code":"111111","port":-4})", std::nullopt, 0, "111111", 47800,
       std::nullopt},
      {"port beyond TCP counts as absent", R"({"code":"111111","port":70000})", std::nullopt, 0, "111111", 47800,
       std::nullopt},
      {"highest TCP port kept", R"({"code":"111111","port":65535})", std::nullopt, 0, "111111", 65535, std::nullopt},
      {"invalid UTF-8 byte costs nothing else",
       "{\"code\":\"111111\",\"port\":5000,\"hosts\":[\"10.0.0.9|Sh\xFFure\"]}", std::nullopt, 0, "111111", 5000,
       std::vector<std::string>{"10.0.0.9|Sh\uFFFDure"}},
      {"lone surrogate escape costs nothing else", R"({"code":"111111","hosts":["a\ud800|Shure","b\udc00"]})",
       std::nullopt, 0, "111111", 47800, std::vector<std::string>{"a\uFFFD|Shure", "b\uFFFD"}},
      {"legacy only", std::nullopt, R"({"code":"222222","port":5001,"hosts":["10.0.0.9|Shure"]})", 0, "222222", 5001,
       std::vector<std::string>{"10.0.0.9|Shure"}},
      {"new file wins over legacy", R"({"code":"333333"})", R"({"code":"222222"})", 0, "333333", 47800, std::nullopt},
      {"broken JSON, legacy not read", "{\"code\":\"333333\"", R"({"code":"222222"})", 0, std::nullopt, 47800,
       std::nullopt},
      {"wrong type leaves one field", R"({"code":"444444","port":"5000","hosts":["a|Shure"]})", std::nullopt, 0,
       "444444", 47800, std::vector<std::string>{"a|Shure"}},
      {"keys in other case", R"({"CODE":"555555","Port":5002})", std::nullopt, 0, "555555", 5002, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TemporaryFolder home;
    if (c.file) writeFile(home.path() / "QuorvexLintera" / "config.json", *c.file);
    if (c.legacy) writeFile(home.path() / "ParovinLintera" / "config.json", *c.legacy);
    ConfigStore store(home.path());
    store.loadConfig(c.commandLinePort, quiet);
    // Until this returns, the file may lag behind the store.
    ASSERT_TRUE(store.flushSaves());
    const Config& config = store.config();
    if (c.code) {
      EXPECT_EQ(config.Code, *c.code);
    } else
      EXPECT_TRUE(isMadeCode(config.Code)) << config.Code;
    EXPECT_EQ(config.Port, c.port);
    EXPECT_EQ(config.Hosts, c.hosts);
    // What was loaded is written back to the new folder at once.
    EXPECT_EQ(decodeConfig(readFile(store.path())).Code, config.Code);
    // A command-line port is written back too: where the file held 5000 and 6000 was given, the
    // file now holds 6000.
    EXPECT_EQ(decodeConfig(readFile(store.path())).Port, config.Port);
    if (c.legacy) {
      // The legacy file is only read, so its bytes stay the same whether or not its settings were
      // taken over.
      EXPECT_EQ(readFile(home.path() / "ParovinLintera" / "config.json"), *c.legacy);
    }
  }
}

TEST(Config, FileForm) {
  TemporaryFolder home;
  ConfigStore store(home.path());
  store.loadConfig(0, quiet);
  ASSERT_TRUE(store.flushSaves());
  std::string code = store.config().Code;
  // The layout is pinned exactly: two-space indent, no newline at the end, and no hostsByProtocol
  // key while there is nothing to put under it. hosts is null until receivers are remembered; an
  // empty list is written as [] further down.
  EXPECT_EQ(readFile(store.path()), "{\n  \"code\": \"" + code + "\",\n  \"port\": 47800,\n  \"hosts\": null\n}");
#ifndef _WIN32
  EXPECT_EQ(fs::status(store.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Masking with perms::all drops special bits such as setgid, which a parent folder may pass on,
  // and leaves 0755 to compare.
  EXPECT_EQ(fs::status(fs::path(store.path()).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
#endif

  store.rememberHosts({"10.0.0.9|Shure", "10.0.0.10|Sennheiser", "10.0.0.5:2203|A<B&C>"});
  ASSERT_TRUE(store.flushSaves());
  EXPECT_EQ(readFile(store.path()),
            "{\n  \"code\": \"" + code +
                "\",\n  \"port\": 47800,\n  \"hosts\": [\n    \"10.0.0.10|Sennheiser\",\n"
                "    \"10.0.0.5:2203|A\\u003cB\\u0026C\\u003e\",\n    \"10.0.0.9|Shure\"\n  ]\n}");
  store.rememberHosts({});
  ASSERT_TRUE(store.flushSaves());
  EXPECT_NE(readFile(store.path()).find("\"hosts\": []"), std::string::npos);

  // Receivers of another protocol go under a key of their own, which an older version ignores.
  store.rememberHosts({"10.0.0.9|Shure", "10.0.0.8|Shure|uhf-r", "10.0.0.7|Sennheiser|ew-g3g4"});
  ASSERT_TRUE(store.flushSaves());
  // An entry with a third part, such as uhf-r, goes to hostsByProtocol, while one with two parts
  // stays in hosts. Each list is sorted by itself, and decoding keeps them apart.
  EXPECT_EQ(readFile(store.path()), "{\n  \"code\": \"" + code +
                                        "\",\n  \"port\": 47800,\n  \"hosts\": [\n    \"10.0.0.9|Shure\"\n  ],\n"
                                        "  \"hostsByProtocol\": [\n    \"10.0.0.7|Sennheiser|ew-g3g4\",\n"
                                        "    \"10.0.0.8|Shure|uhf-r\"\n  ]\n}");
  Config back = decodeConfig(readFile(store.path()));
  EXPECT_EQ(back.Hosts, std::vector<std::string>{"10.0.0.9|Shure"});
  EXPECT_EQ(back.HostsByProtocol, (std::vector<std::string>{"10.0.0.7|Sennheiser|ew-g3g4", "10.0.0.8|Shure|uhf-r"}));
}

#ifndef _WIN32
TEST(Config, FolderModeIsSetOnlyWhenTheFolderIsMade) {
  TemporaryFolder home;
  fs::create_directories(home.path() / "QuorvexLintera");
  // 0700 differs from the 0755 of a newly made folder, so a mode change on an existing folder
  // would show.
  fs::permissions(home.path() / "QuorvexLintera", fs::perms::owner_all, fs::perm_options::replace);
  ConfigStore store(home.path());
  store.loadConfig(0, quiet);
  ASSERT_TRUE(store.flushSaves());
  EXPECT_EQ(fs::status(fs::path(store.path()).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(store.config().Code.empty());
  EXPECT_EQ(decodeConfig(readFile(store.path())).Code, store.config().Code);
}
#endif

TEST(Config, MadeCodesStayInRange) {
  // If one code in ten began with a zero, 2000 draws would be all but certain to meet one.
  for (int i = 0; i < 2000; ++i) {
    std::string code = newPairingCode();
    ASSERT_TRUE(isMadeCode(code)) << code;
  }
}

#ifndef _WIN32
// A disk that fills up in the middle of a write must not cost the user the pairing code.
TEST(Config, WriteCutShortKeepsTheWholeOldFile) {
  TemporaryFolder home;
  ConfigStore store(home.path(), {}, ConfigSaving{std::chrono::milliseconds(1), std::chrono::milliseconds(10)});
  store.loadConfig(0, quiet);
  ASSERT_TRUE(store.flushSaves());
  std::string before = readFile(store.path());

  std::vector<std::string> hosts;
  for (int i = 0; i < 50; ++i) hosts.push_back("10.0.0." + std::to_string(i) + "|Shure");
  rlimit original{};
  getrlimit(RLIMIT_FSIZE, &original);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Once it is
  // ignored, the write fails with an error instead, so this has to come before the limit drops.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = original;
  // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
  // limit again. 64 bytes have room for the 56-byte file without receivers but not for a list of
  // 50.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  store.rememberHosts(hosts);
  bool saved = store.flushSaves();
  // The limit holds for the whole process, so it is lifted before the expectations run. It goes
  // before the old handler comes back, so that no write can meet the limit while the signal is
  // active.
  setrlimit(RLIMIT_FSIZE, &original);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(readFile(store.path()), before);
  // The failed write does not undo the change in memory, and that list is what a later try writes.
  EXPECT_EQ(store.config().Hosts->size(), hosts.size());
  // Tried again with room on the disk.
  EXPECT_TRUE(testing::eventually([&] { return decodeConfig(readFile(store.path())).Hosts == store.config().Hosts; }));
}
#endif

TEST(Config, WriteLeavesNoTemporaryFileBehind) {
  TemporaryFolder home;
  ConfigStore store(home.path());
  store.loadConfig(0, quiet);
  store.rememberHosts({"10.0.0.9|Shure"});
  ASSERT_TRUE(store.flushSaves());
  EXPECT_EQ(namesIn(fs::path(store.path()).parent_path()), std::vector<std::string>{"config.json"});
}

// A file that is there but cannot be used may hold the user's code and receivers: it is renamed
// aside, never written over, and one log line says where it went.
TEST(Config, UnusableFileIsKeptAsideAndSaidSo) {
  struct Case {
    std::string description;
    std::optional<std::string> text;  // none: a folder stands in the file's place, so every read fails
    std::string reason;
    int pauses;       // reads tried again
    bool legacyCode;  // the old folder's code serves: only a file that cannot be read at all gives way to it
  };
  const std::vector<Case> cases = {
      {"cut short", R"({"code":"123456","hosts":["10.0.0.9|Shure")", "não é uma configuração em JSON válida", 0, false},
      {"empty", "", "não é uma configuração em JSON válida", 0, false},
      {"JSON but no record", R"(["10.0.0.9|Shure"])", "não é uma configuração em JSON válida", 0, false},
      {"never readable", std::nullopt, "a leitura falhou", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TemporaryFolder home;
    fs::path file = home.path() / "QuorvexLintera" / "config.json";
    if (c.text)
      writeFile(file, *c.text);
    else
      fs::create_directories(file / "inside");
    writeFile(home.path() / "ParovinLintera" / "config.json", R"({"code":"222222"})");

    int pauses = 0;
    // Four reads have three pauses between them, hence 3 for the file that is never readable. Text
    // that can be read but not parsed is not read again, so its count is 0. The callback only
    // counts, so no time is spent waiting.
    ConfigStore store(home.path(), ConfigRereads{4, [&] { ++pauses; }});
    LogLines log;
    store.loadConfig(0, log.log);
    ASSERT_TRUE(store.flushSaves());
    log.log.flush();  // the lines reach the sink on the log's own thread

    EXPECT_EQ(pauses, c.pauses);
    if (c.legacyCode) {
      EXPECT_EQ(store.config().Code, "222222");
    } else {
      EXPECT_TRUE(isMadeCode(store.config().Code)) << store.config().Code;
      // 222222 itself fits isMadeCode, so the check above could not tell a new code from the
      // legacy one.
      EXPECT_NE(store.config().Code, "222222");
    }
    EXPECT_EQ(decodeConfig(readFile(file)).Code, store.config().Code);

    auto names = namesIn(file.parent_path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "config.json");
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(config-\d{4}-\d{2}-\d{2}-\d{6}\.json)"))) << names[0];
    fs::path aside = file.parent_path() / names[0];
    // The original bytes, or the folder with its child, must turn up under the new name, which
    // shows that the old entry was moved and not replaced by a fresh one.
    if (c.text)
      EXPECT_EQ(readFile(aside), *c.text);
    else
      EXPECT_TRUE(fs::is_directory(aside / "inside"));

    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0];
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_NE(line.find("guardado como " + aside.string()), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
}

TEST(Config, SecondFileKeptAsideInTheSameSecondTakesAnotherName) {
  TemporaryFolder home;
  fs::path file = home.path() / "QuorvexLintera" / "config.json";
  // The store is destroyed at the end of each pass, before the next pass puts a broken file back.
  // Two quick passes can fall within one second and so ask for the same dated name.
  for (int start = 0; start < 2; ++start) {
    writeFile(file, "{");
    ConfigStore store(home.path());
    store.loadConfig(0, quiet);
  }
  // Both broken files are still there, whatever the clock said.
  int kept = 0;
  // Had the second file taken the name of the first, only one would be left and kept would be 1.
  // config.json is skipped because it is not a file kept aside.
  for (const auto& name : namesIn(file.parent_path()))
    kept += name != "config.json" && readFile(file.parent_path() / name) == "{";
  EXPECT_EQ(kept, 2);
}

// A backup tool that holds the file for a moment costs nothing: the read is tried again.
TEST(Config, FileReadOnALaterTryKeepsEverything) {
  TemporaryFolder home;
  fs::path file = home.path() / "QuorvexLintera" / "config.json";
  fs::create_directories(file);
  const std::string saved = R"({"code":"654321","port":5000,"hosts":["10.0.0.9|Shure","10.0.0.10|Sennheiser"]})";
  int pauses = 0;
  // The folder at the file's path makes the first two reads fail. The second pause puts the real
  // file there, so the third read succeeds and the count stays at 2, well short of the ten reads
  // allowed. fs::remove is enough because the folder is empty.
  ConfigStore store(home.path(), ConfigRereads{10, [&] {
                                                 if (++pauses == 2) {
                                                   fs::remove(file);
                                                   writeFile(file, saved);
                                                 }
                                               }});
  LogLines log;
  store.loadConfig(0, log.log);
  ASSERT_TRUE(store.flushSaves());
  log.log.flush();
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(store.config().Code, "654321");
  EXPECT_EQ(store.config().Port, 5000);
  EXPECT_EQ(store.config().Hosts, (std::vector<std::string>{"10.0.0.9|Shure", "10.0.0.10|Sennheiser"}));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"config.json"});
}

// Whatever else a readable file gets wrong, its receivers survive every start and every write.
TEST(Config, RememberedReceiversOfAReadableFileAreNeverLost) {
  const std::vector<std::string> hosts = {"10.0.0.10|Sennheiser", "10.0.0.5:2203|Shure", "10.0.0.9|Shure"};
  const std::string list = R"(["10.0.0.10|Sennheiser","10.0.0.5:2203|Shure","10.0.0.9|Shure"])";
  struct Case {
    std::string description;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"whole", R"({"code":"111111","port":5000,"hosts":)" + list + "}"},
      {"no code", R"({"port":5000,"hosts":)" + list + "}"},
      {"code of the wrong type", R"({"code":111111,"hosts":)" + list + "}"},
      {"port of the wrong type", R"({"code":"111111","port":"x","hosts":)" + list + "}"},
      {"unknown keys", R"({"extra":{"a":[1,2]},"hosts":)" + list + "}"},
      {"byte order mark and spaces", "\xEF\xBB\xBF \n{\"HOSTS\": " + list + "}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TemporaryFolder home;
    fs::path file = home.path() / "QuorvexLintera" / "config.json";
    writeFile(file, c.text);
    // The first start reads the text from the table, the second reads what the first one wrote, so
    // a loss in either decoding or encoding shows.
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      ConfigStore store(home.path());
      LogLines log;
      store.loadConfig(0, log.log);
      ASSERT_TRUE(store.flushSaves());
      log.log.flush();
      EXPECT_EQ(store.config().Hosts, hosts);
      EXPECT_EQ(decodeConfig(readFile(file)).Hosts, hosts);
      EXPECT_TRUE(log.lines.empty());
      EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"config.json"});
    }
  }
}

// A file held by a backup tool, a folder that does not take writes: the save is tried again until
// it works, and the log says so once each way.
TEST(Config, ASaveThatFailsIsTriedAgainAndSaidOnce) {
  TemporaryFolder home;
  LogLines log;  // outlives the store, whose saves write to it
  ConfigStore store(home.path(), {}, ConfigSaving{std::chrono::milliseconds(1), std::chrono::milliseconds(5)});
  store.loadConfig(0, log.log);
  ASSERT_TRUE(store.flushSaves());
  fs::path file = store.path();
  // A folder in the place of the file written first: every write fails.
  fs::path blocker = file.string() + ".tmp";
  // The child keeps the folder from being empty, so a plain remove of the temporary path cannot
  // clear the way for a write.
  fs::create_directories(blocker / "held");

  store.rememberHosts({"10.0.0.9|Shure"});
  EXPECT_FALSE(store.flushSaves());
  const std::vector<std::string> hosts = {"10.0.0.10|Sennheiser", "10.0.0.9|Shure"};
  store.rememberHosts(hosts);
  // Each pass asks for another save that fails. All these failures together may add only one log
  // line, which the count of two at the end relies on.
  for (int attempt = 0; attempt < 5; ++attempt) {
    store.saveConfig();
    EXPECT_FALSE(store.flushSaves());
  }
  EXPECT_EQ(decodeConfig(readFile(file)).Hosts, std::nullopt);

  fs::remove_all(blocker);
  // No save is asked for after the folder is gone, so only the saver's own repeated try can bring
  // the new list to disk.
  ASSERT_TRUE(testing::eventually([&] { return decodeConfig(readFile(file)).Hosts == hosts; }));
  // The new file can be visible before the saver has logged its success, so the saves are flushed
  // first and the log after them.
  EXPECT_TRUE(store.flushSaves());
  log.log.flush();
  ASSERT_EQ(log.lines.size(), 2u) << ::testing::PrintToString(log.lines);
  EXPECT_NE(log.lines[0].find("A configuração não foi gravada: não foi possível criar " + blocker.string()),
            std::string::npos)
      << log.lines[0];
  EXPECT_NE(log.lines[1].find("A configuração foi gravada de novo em " + file.string()), std::string::npos)
      << log.lines[1];
}

// Saves asked for while one is written (every receiver restored at start) make one more write: the newest.
TEST(ConfigSaver, SavesAskedForDuringAWriteBecomeOne) {
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  bool open = false;
  std::vector<std::string> written;
  // The writer reports that it has begun, then stays inside the write until open is set. Waiting
  // on the condition variable releases the mutex, which lets the test go on meanwhile. The saver
  // is declared after the state its writer uses and is therefore destroyed before it.
  ConfigSaver saver(
      [&](const std::string& text) -> Error {
        std::unique_lock lock(mutex);
        writing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        written.push_back(text);
        return std::nullopt;
      },
      "config.json", quiet, ConfigSaving{});
  saver.save("0");
  {
    std::unique_lock lock(mutex);
    // The write of "0" must have begun before more saves are asked for. Otherwise a later text
    // could take its place while it still waits, and "0" would never be written.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return writing; }));
  }
  // Texts 1 to 19 arrive while "0" is being written. Each replaces the one waiting, so only "19"
  // is left.
  for (int i = 1; i < 20; ++i) saver.save(std::to_string(i));
  {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // The mutex must not be held here, because the writer needs it to finish and flush would wait
  // for ever.
  EXPECT_TRUE(saver.flush());
  std::lock_guard lock(mutex);
  EXPECT_EQ(written, (std::vector<std::string>{"0", "19"}));
}

}  // namespace
}  // namespace lintera
