/*
 * Runs the event loop on one thread, which stop() ends and joins.
 */
#include "receptor_sim/loop_thread.h"

namespace lintera::sim {

LoopThread::LoopThread() : keepRunning_(boost::asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

LoopThread::~LoopThread() { stop(); }

void LoopThread::stop() {
  io_.stop();
  // No longer joinable after the first call, so the destructor may repeat it.
  if (thread_.joinable()) thread_.join();
}

}  // namespace lintera::sim
