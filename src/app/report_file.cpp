/*
 * Writes a text to disk on a detached thread while the calling coroutine is suspended. writeFile
 * does the blocking work and returns either a path or an error sentence; saveInFolder posts that
 * pair back to the coroutine's executor, so the completion handler is not run on the writing
 * thread.
 */
#include "app/report_file.h"

#include <thread>

#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lintera {
namespace asio = boost::asio;

namespace {

using Saved = std::pair<std::string, Error>;

Saved writeFile(const SystemPath& folder, const std::string& name, const std::string& text) {
  makeFolders(folder);
  SystemPath path = pathIn(folder, name);
  std::FILE* file = openFile(path, "wb");
  if (!file) return {"", "Não foi possível criar o arquivo " + displayPath(path) + "."};
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose writes out what is still buffered, so its failure counts as a failed write. It comes
  // first in the expression so that the file is closed after a short write too.
  written = std::fclose(file) == 0 && written;
  if (!written) {
    // A partly written report is not left behind.
    removeFile(path);
    return {"", "Não foi possível gravar o arquivo " + displayPath(path) + "."};
  }
  return {displayPath(path), std::nullopt};
}

}  // namespace

asio::awaitable<Saved> saveInFolder(SystemPath folder, std::string name, std::string text) {
  auto executor = co_await asio::this_coro::executor;
  // The loop stays busy with this until the answer is back, so it does not run out of work meanwhile.
  auto tracked = asio::prefer(executor, asio::execution::outstanding_work.tracked);
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Saved)>(
      [&](auto handler) {
        // The detached thread owns the handler and the texts by move, and so needs nothing from
        // the coroutine's frame.
        std::thread([handler = std::move(handler), tracked, folder = std::move(folder), name = std::move(name),
                     text = std::move(text)]() mutable {
          Saved saved = writeFile(folder, name, text);
          asio::post(tracked, [handler = std::move(handler), saved = std::move(saved)]() mutable {
            std::move(handler)(std::move(saved));
          });
        }).detach();
      },
      asio::use_awaitable);
}

}  // namespace lintera
