#pragma once
// The whole program in the test's process: its own configuration folder, an
// ephemeral loopback port and short driver timings, served on a thread of its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/host_lookup.h"
#include "core/log.h"
#include "protocol/brands.h"
#include "receptor_sim/loop_thread.h"
#include "support/http_client.h"

namespace lintera::testing {

// A folder that is removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Timings short enough that a test sees every driver step within a second or two.
DriverTimings fastDriverTimings();

// What a few tests set besides the driver timings.
struct TestProgramOptions {
  GuessLimits guessLimits;
  BlockingLookup lookup;  // none: the system's
  // Runs on the log's writer thread before each console line is kept: a console that takes no
  // writes blocks here.
  std::function<void(std::string_view line)> beforeConsoleLine;
  size_t logCapacity = Log::defaultCapacity;
  RecordLimits recordLimits;
  // The local UDP port that UHF-R receivers are asked from when it is free.
  uint16_t uhfrPort = protocols::uhfR.port;
};

class TestProgram {
 public:
  // configHome: the configuration folder to use (kept by the caller across restarts).
  explicit TestProgram(const std::filesystem::path& configHome, DriverTimings timings = fastDriverTimings(),
                       TestProgramOptions options = {});
  ~TestProgram();

  int port() const { return port_; }
  std::string code();
  // The console's lines so far, once the log's writer has written every line sent to it.
  std::vector<std::string> logLines();
  // The console's lines so far, without waiting for the writer.
  std::vector<std::string> logLinesNow();
  const Log& log() const { return *log_; }

  // A request as the control app makes it, with the pairing code.
  HttpReply api(const std::string& path, const std::string& body = "");
  HttpReply request(const std::string& method, const std::string& path, const std::string& body = "",
                    const Headers& headers = {});

  // Ends the program as Ctrl+C does, without stopping its loop; returns once the farewell is over.
  void endOrderly();

  // Runs the function on the program's event loop and gives its result.
  template <typename Function>
  auto onLoop(Function function) {
    return loop_.run(std::move(function));
  }

 private:
  sim::LoopThread loop_;
  std::mutex logMutex_;
  std::vector<std::string> logLines_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<Program> program_;
  int port_ = 0;
};

// The receiver as "/api/devices" lists it; null when it is not listed or the list is unreadable.
nlohmann::ordered_json listedDevice(TestProgram& program, const std::string& id);

// How the log names a listed receiver (brand, model and name as listed, then its ID, which is its
// address and port), for names without characters that the log escapes; the ID when not listed.
std::string listedLabel(TestProgram& program, const std::string& id);

// The numbers of a listed receiver's channels, in the list's order.
std::vector<int> listedChannelNumbers(const nlohmann::ordered_json& device);

// The channel of a listed receiver; null when it has none of that number.
nlohmann::ordered_json listedChannel(const nlohmann::ordered_json& device, int ch);

// "/api/add" with the address as the user types it.
HttpReply add(TestProgram& program, const std::string& typed);

// One change of "/api/apply" as the control app words it.
nlohmann::ordered_json changeOf(const std::string& id, int ch, int64_t kHz, const std::string& name);

// The log's messages without their time stamps ("  14:03:07 message\n").
std::vector<std::string> logMessages(TestProgram& program);

// How many times the item stands in the list.
std::ptrdiff_t countOf(const std::vector<std::string>& list, const std::string& item);

// config.json of a configuration folder as parsed JSON; discarded when it is missing or unreadable.
nlohmann::ordered_json readConfig(const std::filesystem::path& configHome);

// Writes the file byte for byte, making its folders first.
void writeFile(const std::filesystem::path& path, const std::string& text);

// Polls the condition every 20 ms until it holds or the limit passes; gives its last value.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace lintera::testing
