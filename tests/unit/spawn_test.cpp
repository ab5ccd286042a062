// What becomes of a task that a bug ends.

#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/asio/io_context.hpp>

#include "core/log.h"
#include "core/spawn.h"

namespace lintera {
namespace {
namespace asio = boost::asio;
using namespace std::chrono_literals;

// The co_return is never reached, but it makes the function a coroutine. Asio starts such a
// coroutine suspended, so the throw happens inside the spawned task and not at the call that
// builds it.
asio::awaitable<void> failing() {
  throw std::logic_error("falha de teste");
  co_return;
}

// Holds a reference across the run, so the counter must outlive io.run().
asio::awaitable<void> succeeding(int& runs) {
  ++runs;
  co_return;
}

// The log writes on a thread of its own: the lines are read once it has written them all.
struct LoggedLines {
  // Declared before the log on purpose: members are destroyed in reverse order, so the log goes
  // first, while the vector its callback writes to still exists.
  std::vector<std::string> lines;
  Log log{[this](std::string_view line) { lines.emplace_back(line); }};
  const std::vector<std::string>& written() {
    log.flush();
    return lines;
  }
};

#ifndef _WIN32
TEST(SpawnDeathTest, BugEndsTheProgramWithAMessageWhereSomeoneWatches) {
  // This style runs the test program again for the dying child, which avoids forking a process
  // that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        asio::io_context io;
        setBugPolicy(io, BugPolicy::endProgram);
        spawnTask(io.get_executor(), failing());
        io.run();
      },
      "Erro interno: uma tarefa terminou com uma exceção \\(falha de teste\\)");
}
#endif

TEST(Spawn, BugIsLoggedAndTheTaskDroppedInRelease) {
  asio::io_context io;
  LoggedLines logged;
  watchForBugs(io, logged.log);
  setBugPolicy(io, BugPolicy::logAndGoOn);
  int finished = 0;
  // The completion callback is expected after a bug as well as after a normal end, hence finished
  // is 2 while runs is 1.
  spawnTask(io.get_executor(), failing(), [&] { ++finished; });
  int runs = 0;
  spawnTask(io.get_executor(), succeeding(runs), [&] { ++finished; });
  io.run();
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(logged.written().size(), 1u);
  EXPECT_NE(logged.written()[0].find("Erro interno: uma tarefa terminou com uma exceção (falha de teste)"),
            std::string::npos);
}

TEST(Spawn, RestartingTaskStartsAgainAfterABugWhileWanted) {
  struct Case {
    std::string what;
    int failures;      // how many starts fail before one succeeds
    int wantedStarts;  // restarts stop being wanted after this many starts
    int starts;
    size_t loggedBugs;
  };
  const std::vector<Case> cases = {
      {"no bug: started once", 0, 10, 1, 0},
      {"two bugs, then it runs", 2, 10, 3, 2},
      {"no longer wanted after the first bug", 5, 1, 1, 1},
      {"no longer wanted after the second bug", 5, 2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asio::io_context io;
    LoggedLines logged;
    watchForBugs(io, logged.log);
    setBugPolicy(io, BugPolicy::logAndGoOn);
    int starts = 0;
    int successes = 0;
    // With wantedStarts 2, the check after the first bug sees 1 < 2 and starts again; after the
    // second, 2 < 2 is false and the task ends, leaving two logged bugs.
    spawnRestarting(
        io.get_executor(),
        [&]() -> asio::awaitable<void> { return ++starts <= c.failures ? failing() : succeeding(successes); },
        [&] { return starts < c.wantedStarts; }, 1ms);
    io.run();
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(logged.written().size(), c.loggedBugs);
  }
}

}  // namespace
}  // namespace lintera
