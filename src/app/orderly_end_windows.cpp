#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include <boost/asio/post.hpp>

#include "app/orderly_end.h"
#include "core/spawn.h"

// After Asio, which brings winsock2.h in before windows.h as it must.
#include <windows.h>

namespace lintera {
namespace asio = boost::asio;

namespace {

// The console calls its handler on a thread of its own, and ends the process as soon as the
// handler returns from a close event: the handler waits for the farewell on the loop.
struct Ending {
  asio::io_context* io = nullptr;
  Farewell farewell;
  std::function<void()> lastWrites;
  std::once_flag once;
  std::promise<void> done;
  std::shared_future<void> finished = done.get_future().share();
};
Ending ending;

BOOL WINAPI consoleEvent(DWORD) {
  std::call_once(ending.once, [] {
    asio::post(*ending.io, [] {
      spawnTask(ending.io->get_executor(), ending.farewell(), [] {
        ending.io->stop();
        ending.done.set_value();
      });
    });
  });
  // Windows allows a close event a few seconds; the farewell takes about one at most, the log's
  // last lines one more at most (a console with a selection open takes none).
  ending.finished.wait_for(std::chrono::seconds(2));
  ending.lastWrites();
  return TRUE;
}

}  // namespace

void onOrderlyEnd(asio::io_context& io, Farewell farewell, std::function<void()> lastWrites) {
  ending.io = &io;
  ending.farewell = std::move(farewell);
  ending.lastWrites = std::move(lastWrites);
  SetConsoleCtrlHandler(consoleEvent, TRUE);
}

}  // namespace lintera
