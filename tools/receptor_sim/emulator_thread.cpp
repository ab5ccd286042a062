#include "receptor_sim/emulator_thread.h"

namespace lintera::sim {

EmulatorThread::EmulatorThread(const SimSettings& settings, Emulator::LogLine log)
    : emulator_(loop_.run([&] { return std::make_unique<Emulator>(loop_.executor(), settings, std::move(log)); })) {}

EmulatorThread::~EmulatorThread() {
  // Nothing may run on the loop while the receivers go.
  loop_.stop();
}

void EmulatorThread::setFaults(std::size_t receiver, const Faults& faults) {
  loop_.run([&] { emulator_->setFaults(receiver, faults); });
}

}  // namespace lintera::sim
