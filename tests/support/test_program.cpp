/*
 * Starts the whole program inside the test's process and gives tests helpers to ask it questions
 * over HTTP. The constructor builds the log, then on the loop's thread the program and its
 * listener, and starts serving; requests then travel over a real loopback connection. Console
 * lines are collected under a mutex, because the log writes them from its own thread. The free
 * functions below read the device list, the log and the configuration file in the form tests
 * compare.
 */
#include "support/test_program.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/use_future.hpp>

#include "core/log.h"
#include "core/spawn.h"
#include "http/server.h"

namespace lintera::testing {
namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TemporaryFolder::TemporaryFolder() {
  std::random_device random;
  // Two random numbers in the name keep tests that run side by side out of each other's folders.
  path_ = fs::temp_directory_path() / ("lintera-test-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken rights away from the folder, which would make the removal fail, so the
  // owner's are added back first. Both calls take an error code, because a destructor must not
  // throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

// Timings not set here keep their defaults. The silence limits stay at several ticks (600 ms
// against 100 ms), so one late tick does not count as a lost receiver.
DriverTimings fastDriverTimings() {
  DriverTimings timings;
  timings.shure.connectTimeout = 500ms;
  timings.shure.retryAfterFailedConnect = 200ms;
  timings.shure.retryAfterLoss = 200ms;
  timings.shure.frameDeadline = 3s;
  timings.shure.writeDeadline = 1s;
  timings.shure.channelSetupDelay = 150ms;
  timings.shure.meterRateDelay = 50ms;
  timings.shure.batteryPoll = 300ms;
  timings.shure.frequencyConfirmation = 400ms;
  timings.shure.nameConfirmation = 300ms;
  timings.ssc.tick = 100ms;
  timings.ssc.silenceLimit = 600ms;
  timings.ssc.readErrorPause = 50ms;
  timings.ssc.confirmation = 400ms;
  timings.ewg.tick = 100ms;
  timings.ewg.pushLifetime = 2s;
  timings.ewg.meterCycle = 100ms;
  timings.ewg.silenceLimit = 600ms;
  timings.ewg.confirmation = 400ms;
  timings.ewg.portRetry = 100ms;
  return timings;
}

TestProgram::TestProgram(const fs::path& configHome, DriverTimings timings, TestProgramOptions options) {
  log_ = std::make_unique<Log>(
      [this, before = options.beforeConsoleLine](std::string_view line) {
        // Called before the mutex is taken: while it blocks, logLinesNow() can still read the
        // lines kept so far.
        if (before) before(line);
        std::lock_guard lock(logMutex_);
        logLines_.emplace_back(line);
      },
      options.logCapacity);
  ProgramSettings settings;
  settings.configHome = configHome;
  settings.driverTimings = timings;
  // The emulated racks own port 53212 on other loopback addresses.
  settings.ewG3G4Address = "127.0.0.1";
  settings.guessLimits = options.guessLimits;
  settings.probeTiming = {300ms, 300ms};
  settings.recordLimits = options.recordLimits;
  settings.uhfrPort = options.uhfrPort;
  settings.receiverWatch = 100ms;
  // A scan without a range must never reach the machine's real networks from a test.
  settings.localNetworks = [] { return std::vector<Ipv4Network>{}; };
  // Everything of the program is made on its own loop, as at a real start.
  loop_.run([&] {
    // Set before the program is made, so that its first lookups already go to the test's function.
    // Without one the setting is left alone.
    if (options.lookup) setBlockingLookup(asio::query(loop_.executor(), asio::execution::context), options.lookup);
    program_ = std::make_unique<Program>(loop_.executor(), *log_, settings);
    boost::system::error_code error;
    auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(
        openListener(loop_.executor(), {asio::ip::make_address_v4("127.0.0.1"), 0}, error));
    // The listener was bound to port 0, so the real port is known only now, and started() needs it
    // for the address it is told.
    port_ = acceptor->local_endpoint().port();
    program_->started("127.0.0.1:" + std::to_string(port_));
    program_->restoreRemembered();
    // The lambda captures nothing on purpose: a coroutine keeps its parameters in its own frame,
    // while captures would die with the temporary lambda. The frame's pointer keeps the listener
    // alive; the router is a reference into program_, which must therefore outlive the running
    // loop.
    spawnTask(loop_.executor(),
              [](std::shared_ptr<asio::ip::tcp::acceptor> acceptor, const Router& router) -> asio::awaitable<void> {
                co_await serve(*acceptor, router);
              }(acceptor, program_->router()));
  });
}

// Members are destroyed in reverse order, so the program and the log go before loop_. The loop is
// stopped first, or its thread could still run handlers of a destroyed program.
TestProgram::~TestProgram() { loop_.stop(); }

// Blocks the calling thread until the coroutine has finished on the loop, so it must not be called
// from the loop's own thread, which would wait for itself.
void TestProgram::endOrderly() { asio::co_spawn(loop_.executor(), program_->endOrderly(1s), asio::use_future).get(); }

// Read on the loop, where the program lives. api() asks for it before each request, so a code that
// changed in between is followed.
std::string TestProgram::code() {
  return onLoop([this] { return program_->config().config().Code; });
}

std::vector<std::string> TestProgram::logLines() {
  // Waits for the writer. A test whose beforeConsoleLine blocks uses logLinesNow() instead, as
  // this would wait along with it.
  log_->flush();
  return logLinesNow();
}

std::vector<std::string> TestProgram::logLinesNow() {
  std::lock_guard lock(logMutex_);
  return logLines_;
}

HttpReply TestProgram::api(const std::string& path, const std::string& body) {
  return request("POST", path, body, {{"X-Lintera-Code", code()}});
}

HttpReply TestProgram::request(const std::string& method, const std::string& path, const std::string& body,
                               const Headers& headers) {
  return httpRequest(port_, method, path, body, headers);
}

nlohmann::ordered_json listedDevice(TestProgram& program, const std::string& id) {
  auto list = program.api("/api/devices").json();
  // A reply that is not JSON parses to a discarded value, which is no object either.
  if (!list.is_object()) return nullptr;
  for (const auto& device : list["devices"])
    if (device["id"] == id) return device;
  return nullptr;
}

std::string listedLabel(TestProgram& program, const std::string& id) {
  auto device = listedDevice(program, id);
  if (!device.is_object()) return id;
  std::string label = device["brand"].get<std::string>();
  if (device["model"] != "") label += " " + device["model"].get<std::string>();
  if (device["name"] != "") label += " \"" + device["name"].get<std::string>() + "\"";
  return label + " " + id;
}

std::vector<int> listedChannelNumbers(const nlohmann::ordered_json& device) {
  std::vector<int> numbers;
  if (device.is_object())
    for (const auto& channel : device["channels"]) numbers.push_back(channel["ch"].get<int>());
  return numbers;
}

// Takes the null of listedDevice as well, so the two calls can be chained without a check between
// them.
nlohmann::ordered_json listedChannel(const nlohmann::ordered_json& device, int ch) {
  if (device.is_object())
    for (const auto& listed : device["channels"])
      if (listed["ch"] == ch) return listed;
  return nullptr;
}

HttpReply add(TestProgram& program, const std::string& typed) {
  return program.api("/api/add", nlohmann::ordered_json{{"host", typed}}.dump());
}

nlohmann::ordered_json changeOf(const std::string& id, int ch, int64_t kHz, const std::string& name) {
  return {{"id", id}, {"ch", ch}, {"freqKHz", kHz}, {"name", name}};
}

std::vector<std::string> logMessages(TestProgram& program) {
  std::vector<std::string> messages;
  // Two spaces, eight characters of time and one space make 11, and the line feed is the twelfth
  // character dropped: "  14:03:07 ok\n" has 14 characters, so 2 are taken from position 11, "ok".
  for (const auto& line : program.logLines()) messages.push_back(line.substr(11, line.size() - 12));
  return messages;
}

std::ptrdiff_t countOf(const std::vector<std::string>& list, const std::string& item) {
  return std::count(list.begin(), list.end(), item);
}

nlohmann::ordered_json readConfig(const fs::path& configHome) {
  auto path = configHome / "QuorvexLintera" / "config.json";
  // On Windows the program's replacing of the file holds it for a moment, and an open meanwhile
  // fails (a sharing violation): it is opened again, as the program itself reads it at start.
  constexpr int attempts = 250;
  // With 20 ms between attempts this waits about 5 seconds at most. A missing file ends it at
  // once, and the empty text then parses to a discarded value.
  for (int attempt = 1;; ++attempt) {
    std::ifstream file(path, std::ios::binary);
    if (file.is_open() || attempt == attempts || !fs::exists(path)) {
      std::stringstream text;
      text << file.rdbuf();
      return nlohmann::ordered_json::parse(text.str(), nullptr, false);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps Windows from turning line feeds into CR LF.
  std::ofstream(path, std::ios::binary) << text;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look after the limit: a condition that came true during the final sleep still counts,
  // and it is tried at least once even with a limit of zero.
  return condition();
}

}  // namespace lintera::testing
