#pragma once
// An Emulator on a loop thread of its own, for tests that run receivers beside the
// program in one process.

#include <cstddef>
#include <memory>
#include <vector>

#include "receptor_sim/emulator.h"
#include "receptor_sim/loop_thread.h"

namespace lintera::sim {

class EmulatorThread {
 public:
  // Throws what the Emulator throws. log, when given, runs on the emulator's thread.
  explicit EmulatorThread(const SimSettings& settings, Emulator::LogLine log = {});
  ~EmulatorThread();

  // Fixed once started: safe to read from any thread.
  const std::vector<Emulator::Receiver>& receivers() const { return emulator_->receivers(); }
  void setFaults(std::size_t receiver, const Faults& faults);
  // Runs the function on the loop with that Shure receiver, and gives its result.
  template <typename Function>
  auto withShure(std::size_t receiver, Function function) {
    return loop_.run([&] { return function(*emulator_->shure(receiver)); });
  }
  // Runs the function on the loop with that ew G3/G4 rack, and gives its result.
  template <typename Function>
  auto withEwg(std::size_t receiver, Function function) {
    return loop_.run([&] { return function(*emulator_->ewg(receiver)); });
  }
  // The same with that UHF-R receiver.
  template <typename Function>
  auto withUhfr(std::size_t receiver, Function function) {
    return loop_.run([&] { return function(*emulator_->uhfr(receiver)); });
  }

 private:
  LoopThread loop_;
  std::unique_ptr<Emulator> emulator_;
};

}  // namespace lintera::sim
