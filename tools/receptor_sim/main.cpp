// receptor-sim: emulated wireless-microphone receivers for the program's tests and
// benchmarks, on any number of addresses, each with its own faults.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "core/clock.h"
#include "receptor_sim/command_line.h"
#include "receptor_sim/emulator.h"

namespace asio = boost::asio;
using namespace lintera::sim;

namespace {

// "14:03:07.250 message" on standard error.
void logLine(std::string_view message) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds within the second come from the same reading as the seconds, so the two parts
  // agree.
  auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local = lintera::localTime(seconds);
  // The stamp takes 12 characters and the terminating null.
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(milliseconds));
  std::cerr << stamp << " " << message << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program's name; with argc 0 the range is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine commandLine = parseCommandLine(args);
  if (commandLine.outcome == CommandLine::Outcome::help) {
    std::cout << usageText();
    return 0;
  }
  if (commandLine.outcome == CommandLine::Outcome::invalid) {
    std::cerr << "receptor-sim: " << commandLine.complaint << "\n\n" << usageText();
    // Exit status 2 means a bad command line, 1 a receiver that could not start.
    return 2;
  }

  asio::io_context io;
  // Declared after io, so it is destroyed first, once run() has returned and while the executor it
  // uses still exists.
  std::unique_ptr<Emulator> emulator;
  try {
    emulator = std::make_unique<Emulator>(io.get_executor(), commandLine.settings,
                                          commandLine.settings.log ? Emulator::LogLine(logLine) : nullptr);
  } catch (const std::exception& failure) {
    std::cerr << "receptor-sim: " << failure.what() << "\n";
    return 1;
  }
  for (const auto& line : emulator->describe()) std::cout << line << "\n";
  // Printed once every receiver has started, and flushed by endl, so a program reading through a
  // pipe can wait for it.
  std::cout << "ready" << std::endl;

  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
  // Stopping the loop makes run() return, and main then ends normally.
  stopSignals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
  io.run();
  return 0;
}
