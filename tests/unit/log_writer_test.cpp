// The log's writer thread: a console that takes no writes holds up nobody, lines beyond the
// queue are counted, and the record gets what the console gets and more.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/log.h"

namespace lintera {
namespace {
using namespace std::chrono_literals;

// A console that blocks every write until it is opened, and tells when a write is waiting.
class BlockedConsole {
 public:
  void take(std::string_view line) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
    lines_.emplace_back(line);
  }
  void waitForAWrite() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // The messages, without their time stamps.
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> messages;
    for (const auto& line : lines_) messages.push_back(line.substr(11, line.size() - 12));
    return messages;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
  std::vector<std::string> lines_;
};

TEST(LogWriter, ABlockedConsoleLeavesLinesOutAndSaysHowManyOnceItTakesWritesAgain) {
  struct Case {
    size_t capacity;
    int written;  // while the console blocks on the first line
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {3, 2, {"primeira", "linha 1", "linha 2"}},
      {3, 3, {"primeira", "linha 1", "linha 2", "linha 3"}},
      {3, 4, {"primeira", "linha 1", "linha 2", "linha 3", "1 linha ficou de fora: o console não aceitava texto"}},
      {2, 9, {"primeira", "linha 1", "linha 2", "7 linhas ficaram de fora: o console não aceitava texto"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    BlockedConsole console;
    Log log([&console](std::string_view line) { console.take(line); }, c.capacity);
    log.write("primeira");
    console.waitForAWrite();
    for (int i = 1; i <= c.written; ++i) log.write("linha " + std::to_string(i));
    EXPECT_TRUE(console.messages().empty());
    console.open();
    log.flush();
    EXPECT_EQ(console.messages(), c.expected);
    // Afterwards the queue takes lines again, and nothing more is counted.
    log.write("depois");
    log.flush();
    EXPECT_EQ(console.messages().back(), "depois");
  }
}

TEST(LogWriter, TheRecordGetsEveryLineWithItsTimeAndSaysOnceThatItCannotBeKept) {
  std::vector<std::string> console;
  std::vector<std::pair<std::time_t, std::string>> recorded;
  Log log([&console](std::string_view line) { console.emplace_back(line); });
  log.keepRecord([&recorded](std::time_t when, std::string_view message) -> std::optional<std::string> {
    recorded.emplace_back(when, message);
    return "o registro falhou";
  });
  std::time_t before = std::time(nullptr);
  log.write("Receptor adicionado: Shure 10.0.0.7");
  log.writeToRecord("Lintera aberto");
  log.write("Busca terminada");
  log.flush();
  std::time_t after = std::time(nullptr);

  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[1].second, "Lintera aberto");
  for (const auto& [when, message] : recorded) {
    EXPECT_GE(when, before) << message;
    EXPECT_LE(when, after) << message;
  }
  // The record's complaint once, the record-only line never.
  ASSERT_EQ(console.size(), 3u);
  EXPECT_NE(console[0].find(" o registro falhou\n"), std::string::npos) << console[0];
  EXPECT_NE(console[1].find(" Receptor adicionado: Shure 10.0.0.7\n"), std::string::npos) << console[1];
  EXPECT_NE(console[2].find(" Busca terminada\n"), std::string::npos) << console[2];
}

TEST(LogWriter, RecentLinesAreTheNewestFiftyNewestFirstAfterTheEarlierOnes) {
  Log log([](std::string_view) {});
  log.keepRecord([](std::time_t, std::string_view) { return std::nullopt; }, {"09:00:02 antes 2", "09:00:01 antes 1"});
  log.write("um");
  log.writeToRecord("dois");
  auto recent = log.recentRecord();
  ASSERT_EQ(recent.size(), 4u);
  EXPECT_EQ(recent[0].substr(8), " dois");
  EXPECT_EQ(recent[1].substr(8), " um");
  EXPECT_EQ(recent[2], "09:00:02 antes 2");
  EXPECT_EQ(recent[3], "09:00:01 antes 1");

  for (int i = 0; i < 60; ++i) log.write("linha " + std::to_string(i));
  recent = log.recentRecord();
  ASSERT_EQ(recent.size(), Log::recentCount);
  EXPECT_EQ(recent.front().substr(8), " linha 59");
  EXPECT_EQ(recent.back().substr(8), " linha 10");
}

}  // namespace
}  // namespace lintera
