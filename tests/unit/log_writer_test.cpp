// The log's writer threads: a console that takes no writes holds up nobody, not even the record;
// lines beyond its queue are counted, and the record gets what the console gets and more.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/log.h"
#include "support/test_program.h"

namespace lintera {
namespace {
using namespace std::chrono_literals;

// A console that blocks every write until it is opened, and tells when a write is waiting.
class BlockedConsole {
 public:
  // Runs on the log's writer thread. The wait releases the mutex, so the test can still call
  // messages() and open(). A line is stored only after the opening, which is why messages() stays
  // empty while the console blocks.
  void take(std::string_view line) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
    lines_.emplace_back(line);
  }
  // Returns once the writer is inside take(), so the line it carries has left the queue. Without
  // this wait the first line might still fill a place there, and the number of lines left out
  // would vary from run to run.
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
    // Cuts the 11 characters of the time stamp in front and the line break at the end, hence 12
    // less than the line's size.
    for (const auto& line : lines_) messages.push_back(line.substr(11, line.size() - 12));
    return messages;
  }

 private:
  std::mutex mutex_;
  // Serves both directions, a waiting write and the opening, so each change wakes every waiter and
  // each checks its own condition.
  std::condition_variable changed_;
  // Never goes back to false: after open() later writes pass straight through.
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
  // "primeira" is already with the console and takes no place in the queue. With capacity 2 and 9
  // more lines, two are queued and 9 - 2 = 7 are counted as left out. Exactly filling the queue (3
  // of 3) gives no notice, and a single lost line has its own singular wording.
  const std::vector<Case> cases = {
      {3, 2, {"primeira", "linha 1", "linha 2"}},
      {3, 3, {"primeira", "linha 1", "linha 2", "linha 3"}},
      {3, 4, {"primeira", "linha 1", "linha 2", "linha 3", "1 linha ficou de fora: o console não aceitava texto"}},
      {2, 9, {"primeira", "linha 1", "linha 2", "7 linhas ficaram de fora: o console não aceitava texto"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    BlockedConsole console;
    // The log's callback refers to the console, so the console is declared first and destroyed
    // last.
    Log log([&console](std::string_view line) { console.take(line); }, c.capacity);
    log.write("primeira");
    console.waitForAWrite();
    for (int i = 1; i <= c.written; ++i) log.write("linha " + std::to_string(i));
    // Getting here shows that write() returned for every line although the console took none.
    EXPECT_TRUE(console.messages().empty());
    console.open();
    // The comparison below relies on flush() returning only after the console has taken the queued
    // lines and the notice.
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
  // Fails for every line, so the test can tell one complaint in all from one complaint per line.
  log.keepRecord([&recorded](std::time_t when, std::string_view message) -> std::optional<std::string> {
    recorded.emplace_back(when, message);
    return "o registro falhou";
  });
  // Taken around the writes, in whole seconds: the three may well be equal, so the checks below
  // allow equality.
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
  // The record's complaint once (the record has a writer of its own: anywhere among the console's
  // lines), the record-only line never.
  std::vector<std::string> messages;
  // Only the time stamp is cut here; the line break stays, and the expected texts end with it.
  for (const auto& line : console) messages.push_back(line.substr(11));
  // Two lines from write() and one complaint, although the record failed three times.
  ASSERT_EQ(messages.size(), 3u);
  auto complaint = std::find(messages.begin(), messages.end(), "o registro falhou\n");
  ASSERT_NE(complaint, messages.end()) << ::testing::PrintToString(messages);
  // With the complaint taken out, the order of the remaining lines can be compared exactly.
  messages.erase(complaint);
  EXPECT_EQ(messages, (std::vector<std::string>{"Receptor adicionado: Shure 10.0.0.7\n", "Busca terminada\n"}));
}

TEST(LogWriter, RecentLinesAreTheNewestFiftyNewestFirstAfterTheEarlierOnes) {
  Log log([](std::string_view) {});
  // The earlier lines are handed over newest first, already with their time, and stay in that
  // order behind the new ones.
  log.keepRecord([](std::time_t, std::string_view) { return std::nullopt; }, {"09:00:02 antes 2", "09:00:01 antes 1"});
  log.write("um");
  log.writeToRecord("dois");
  log.flush();
  auto recent = log.recentRecord();
  ASSERT_EQ(recent.size(), 4u);
  // The first 8 characters are the time, which the test cannot know; the blank after it stays in
  // the comparison.
  EXPECT_EQ(recent[0].substr(8), " dois");
  EXPECT_EQ(recent[1].substr(8), " um");
  EXPECT_EQ(recent[2], "09:00:02 antes 2");
  EXPECT_EQ(recent[3], "09:00:01 antes 1");

  // Of 60 lines the newest 50 remain, from 59 down to 10, which also pushes out the four lines
  // from before.
  for (int i = 0; i < 60; ++i) log.write("linha " + std::to_string(i));
  log.flush();
  recent = log.recentRecord();
  ASSERT_EQ(recent.size(), Log::recentCount);
  EXPECT_EQ(recent.front().substr(8), " linha 59");
  EXPECT_EQ(recent.back().substr(8), " linha 10");
}

// A record that keeps what it is given, and tells when it holds a number of lines.
class CountingRecord {
 public:
  // Returning nullopt tells the log that the line was kept.
  std::optional<std::string> take(std::string_view message) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(message);
    changed_.notify_all();
    return std::nullopt;
  }
  // Gives up after 10 seconds and returns false, so a lost line fails the test instead of hanging
  // it.
  bool holds(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

TEST(LogWriter, EveryLineReachesTheRecordWhileTheConsoleBlocks) {
  BlockedConsole console;
  CountingRecord record;
  // The console's queue holds 3 lines, far fewer than the 40 written, so a record fed through that
  // queue would miss most of them.
  Log log([&console](std::string_view line) { console.take(line); }, 3);
  log.keepRecord([&record](std::time_t, std::string_view message) { return record.take(message); });
  log.write("primeira");
  console.waitForAWrite();
  std::vector<std::string> written = {"primeira"};
  for (int i = 1; i <= 40; ++i) {
    written.push_back("linha " + std::to_string(i));
    // Every fourth line goes to the record alone, and the order must hold across both calls. As 40
    // is a multiple of 4, the newest line is one of these.
    if (i % 4 == 0)
      log.writeToRecord(written.back());
    else
      log.write(written.back());
  }
  // Waits on the record itself, because the console stays blocked until the end of the test.
  ASSERT_TRUE(record.holds(written.size()));
  EXPECT_EQ(record.messages(), written);
  EXPECT_TRUE(console.messages().empty());
  // The panel shows what the record holds, once the writer has noted the lines it wrote.
  EXPECT_TRUE(testing::eventually([&] {
    auto recent = log.recentRecord();
    return !recent.empty() && recent.front().substr(9) == "linha 40";
  }));
  // Lets the writer thread out of take() before the log and the console are destroyed.
  console.open();
  log.flush();
}

TEST(LogWriter, LinesWrittenBeforeTheRecordIsKeptReachItOnceItIs) {
  CountingRecord record;
  Log log([](std::string_view) {});
  log.write("O arquivo de configuração não pôde ser usado");
  // By now the line has passed through the log with no record to take it; it must still be held
  // for keepRecord() and arrive ahead of later lines.
  log.flush();
  log.keepRecord([&record](std::time_t, std::string_view message) { return record.take(message); });
  log.write("Receptor adicionado");
  ASSERT_TRUE(record.holds(2));
  EXPECT_EQ(record.messages(),
            (std::vector<std::string>{"O arquivo de configuração não pôde ser usado", "Receptor adicionado"}));
}

TEST(LogWriter, ThePanelShowsOnlyWhatTheRecordHoldsAndWhyItHoldsNoMore) {
  bool failing = false;
  Log log([](std::string_view) {});
  log.keepRecord([&failing](std::time_t, std::string_view) -> std::optional<std::string> {
    if (failing) return "O registro do evento não está sendo gravado: o disco está cheio.";
    return std::nullopt;
  });
  struct Step {
    const char* what;
    bool failing;
    std::string line;
    std::string newest;  // the newest line shown
    std::string problem;
  };
  // The steps share one log, so their order matters. "dois" is not kept, so "um" stays the newest
  // line shown and the reason is given; keeping "três" clears the reason again.
  const std::vector<Step> steps = {
      {"kept", false, "um", "um", ""},
      {"not kept: not shown, and said", true, "dois", "um",
       "O registro do evento não está sendo gravado: o disco está cheio."},
      {"kept again", false, "três", "três", ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The record's callback reads failing, a plain bool, so earlier lines are written out before
    // it changes.
    log.flush();
    failing = step.failing;
    log.write(step.line);
    log.flush();
    // Stops the test here if nothing is shown, since front() of an empty list is undefined.
    ASSERT_FALSE(log.recentRecord().empty());
    EXPECT_EQ(log.recentRecord().front().substr(9), step.newest);
    EXPECT_EQ(log.recordProblem(), step.problem);
  }
}

}  // namespace
}  // namespace lintera
