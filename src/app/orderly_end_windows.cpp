#include <chrono>
#include <future>
#include <mutex>
#include <utility>

#include <boost/asio/post.hpp>

#include "app/orderly_end.h"
#include "core/spawn.h"

// After Asio, which brings winsock2.h in before windows.h as it must.
#include <windows.h>

namespace lintera {
namespace asio = boost::asio;

namespace {

// The console calls its handler on a thread of its own, and ends the process as soon as the
// handler returns from a close event: the handler waits for the farewell on the loop. The handler
// stays installed to the end (removed, the default one would call ExitProcess from that thread
// while main runs the static destructors), so it may run while main returns or after: its state is
// made once and never destroyed, and the loop is reached only while it is there.
struct Ending {
  std::mutex mutex;
  asio::io_context* io = nullptr;  // null once the loop is gone
  Farewell farewell;
  std::function<void()> lastWrites;
  bool farewellAsked = false;
  std::promise<void> done;
  std::shared_future<void> finished = done.get_future().share();
};

Ending& ending() {
  static Ending* const state = new Ending;
  return *state;
}

BOOL WINAPI consoleEvent(DWORD) {
  Ending& state = ending();
  std::function<void()> lastWrites;
  {
    std::lock_guard lock(state.mutex);
    // Main is returning: the process ends with it.
    if (state.io == nullptr) return TRUE;
    if (!std::exchange(state.farewellAsked, true))
      asio::post(*state.io, [&state, io = state.io] {
        spawnTask(io->get_executor(), state.farewell(), [&state, io] {
          io->stop();
          state.done.set_value();
        });
      });
    lastWrites = state.lastWrites;
  }
  // Windows allows a close event a few seconds; the farewell takes about one at most, the log's
  // last lines one more at most (a console with a selection open takes none).
  state.finished.wait_for(std::chrono::seconds(2));
  lastWrites();
  return TRUE;
}

}  // namespace

OrderlyEndWatch::OrderlyEndWatch(asio::io_context& io, Farewell farewell, std::function<void()> lastWrites) {
  Ending& state = ending();
  {
    std::lock_guard lock(state.mutex);
    state.io = &io;
    state.farewell = std::move(farewell);
    state.lastWrites = std::move(lastWrites);
  }
  SetConsoleCtrlHandler(consoleEvent, TRUE);
}

OrderlyEndWatch::~OrderlyEndWatch() {
  std::lock_guard lock(ending().mutex);
  ending().io = nullptr;
}

}  // namespace lintera
