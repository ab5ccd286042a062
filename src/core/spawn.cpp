/*
 * Starts coroutines on an Asio executor and deals with exceptions that escape them. spawnTask is
 * the base: its completion handler passes a failure to report and then calls finished.
 * spawnRestarting sends keepRunning through it, a loop that reports failures itself, pauses and
 * starts anew. report finds the policy and the log in a BugWatch service of the executor's
 * context, so each event loop has its own settings.
 */
#include "core/spawn.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

#include "core/log.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

#ifdef LINTERA_BUGS_END_PROGRAM
constexpr BugPolicy builtPolicy = BugPolicy::endProgram;
#else
constexpr BugPolicy builtPolicy = BugPolicy::logAndGoOn;
#endif

class BugWatch : public asio::execution_context::service {
 public:
  using key_type = BugWatch;
  static inline asio::execution_context::id id;

  explicit BugWatch(asio::execution_context& context) : service(context) {}

  BugPolicy policy = builtPolicy;
  const Log* log = nullptr;

 private:
  void shutdown() override {}
};

// use_service creates the BugWatch on first use, so a context that nobody configured has one too,
// with builtPolicy and no log.
BugWatch& watchOf(const asio::any_io_executor& executor) {
  return asio::use_service<BugWatch>(asio::query(executor, asio::execution::context));
}

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "exceção sem descrição";
  }
}

void report(const asio::any_io_executor& executor, const std::exception_ptr& failure) {
  BugWatch& watch = watchOf(executor);
  std::string message = "Erro interno: uma tarefa terminou com uma exceção (" + describe(failure) + ")";
  // Goes straight to standard error because abort would not wait for the log's queue; without a
  // log it is the only place left for the message.
  if (watch.policy == BugPolicy::endProgram || watch.log == nullptr) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
  }
  if (watch.policy == BugPolicy::endProgram) std::abort();
  if (watch.log != nullptr) watch.log->write(message);
}

// start is held by value, so what it captured outlives each task it makes.
asio::awaitable<void> keepRunning(asio::any_io_executor executor, std::function<asio::awaitable<void>()> start,
                                  std::function<bool()> wanted, Duration pause) {
  for (;;) {
    // co_await is not allowed inside a catch block, so the exception is carried out of it for the
    // report and the pause.
    std::exception_ptr failure;
    try {
      co_await start();
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    report(executor, failure);
    co_await sleepFor(pause);
    // Asked after the pause, so a change during it still prevents the restart.
    if (!wanted()) co_return;
  }
}

}  // namespace

// Only the address is kept, so log must outlive the tasks that may report to it.
void watchForBugs(asio::execution_context& context, const Log& log) { asio::use_service<BugWatch>(context).log = &log; }

void setBugPolicy(asio::execution_context& context, BugPolicy policy) {
  asio::use_service<BugWatch>(context).policy = policy;
}

void spawnTask(const asio::any_io_executor& executor, asio::awaitable<void> task, std::function<void()> finished) {
  asio::co_spawn(executor, std::move(task), [executor, finished = std::move(finished)](std::exception_ptr failure) {
    if (failure) report(executor, failure);
    if (finished) finished();
  });
}

void spawnRestarting(const asio::any_io_executor& executor, std::function<asio::awaitable<void>()> start,
                     std::function<bool()> wanted, Duration pause, std::function<void()> finished) {
  spawnTask(executor, keepRunning(executor, std::move(start), std::move(wanted), pause), std::move(finished));
}

}  // namespace lintera
