#pragma once
// An event loop on a thread of its own, for code that drives emulated receivers
// from another thread (the test fakes, the tests). Emulated receivers built on it
// must be destroyed after stop().

#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace lintera::sim {

class LoopThread {
 public:
  LoopThread();
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  boost::asio::io_context::executor_type executor() { return io_.get_executor(); }
  // Ends the loop and waits for its thread; nothing runs on it afterwards.
  void stop();

  // Runs the function on the loop and gives its result, or rethrows what it threw.
  template <typename Function>
  auto run(Function function) {
    std::packaged_task<decltype(function())()> task(std::move(function));
    auto result = task.get_future();
    boost::asio::post(io_, [&task] { task(); });
    return result.get();
  }

 private:
  boost::asio::io_context io_;
  // Keeps the loop running while it has nothing to do.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning_;
  std::thread thread_;
};

}  // namespace lintera::sim
