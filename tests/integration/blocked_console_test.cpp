// A console that takes no writes (a mouse selection in the Windows console, a pipe nobody
// reads) holds up nothing: the API answers, receivers stay online, changes are confirmed, the
// orderly end switches metering off, the record gets every line; afterwards one line says how
// many lines were left out of the console.

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "app/record_file.h"
#include "core/clock.h"
#include "support/child_process.h"
#include "support/fake_shure.h"
#include "support/fake_ssc.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Every console write waits here until the gate opens.
class ConsoleGate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  bool aWriteWaits() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return waiting_ > 0; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// Changes for a receiver nobody added: each one is refused at once and logged.
ordered_json changesNobodyTakes(int count) {
  ordered_json changes = ordered_json::array();
  for (int i = 0; i < count; ++i) changes.push_back(changeOf("10.255.255.1", 1, 550000 + i * 25, "X"));
  return {{"changes", changes}};
}

bool online(TestProgram& program, const std::string& id) { return listedDevice(program, id)["online"] == true; }

ordered_json applied(TestProgram& program, const ordered_json& change) {
  auto reply = program.api("/api/apply", ordered_json{{"changes", {change}}}.dump());
  auto results = reply.json()["results"];
  return results.is_array() && results.size() == 1 ? results[0] : ordered_json(nullptr);
}

const std::string shureMeteringOff = "< SET 1 METER_RATE 00000 >";

// The messages of today's record in the configuration folder, without their time stamps.
std::vector<std::string> recordedMessages(const TemporaryFolder& home) {
  std::ifstream in(home.path() / "QuorvexLintera" / "registro" / recordFileName(localTime(std::time(nullptr))),
                   std::ios::binary);
  std::vector<std::string> messages;
  for (std::string line; std::getline(in, line);) messages.push_back(line.size() > 9 ? line.substr(9) : line);
  return messages;
}

std::ptrdiff_t countStartingWith(const std::vector<std::string>& messages, const std::string& start) {
  return std::count_if(messages.begin(), messages.end(),
                       [&](const std::string& message) { return message.starts_with(start); });
}

TEST(BlockedConsole, TheProgramGoesOnAndLaterSaysHowManyLinesWereLeftOut) {
  FakeShure shure(sim::emulatedShure(sim::ShureFamily::slxd, 2, "Palco"), {.fixedMeterInterval = 50ms});
  FakeSsc ssc;
  TemporaryFolder folder;
  ConsoleGate gate;
  TestProgramOptions options;
  options.beforeConsoleLine = [&gate](std::string_view) { gate.pass(); };
  options.logCapacity = 10;
  TestProgram program(folder.path(), fastDriverTimings(), options);
  // Opened on every way out, before the program and its log go.
  struct OpenAtTheEnd {
    ConsoleGate& gate;
    ~OpenAtTheEnd() { gate.open(); }
  } openAtTheEnd{gate};

  ASSERT_EQ(add(program, shure.address()).status, 200);
  ASSERT_TRUE(gate.aWriteWaits()) << "the first line reached the console";
  ASSERT_EQ(add(program, ssc.address()).status, 200);
  ASSERT_TRUE(eventually([&] { return online(program, shure.address()) && online(program, ssc.address()); }));
  ASSERT_EQ(program.api("/api/apply", changesNobodyTakes(30).dump()).status, 200);

  // Many times the silence limits of both drivers, while nothing reaches the console.
  size_t start = ssc.receivedCount();
  while (ssc.receivedCount() < start + 100) {
    ASSERT_TRUE(online(program, shure.address()));
    ASSERT_TRUE(online(program, ssc.address()));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(applied(program, changeOf(ssc.address(), 2, 606500, "Baixo"))["error"], nullptr);
  EXPECT_EQ(applied(program, changeOf(shure.address(), 1, 473125, "Voz"))["error"], nullptr);
  EXPECT_EQ(listedChannel(listedDevice(program, ssc.address()), 2)["name"], "Baixo");
  EXPECT_TRUE(program.logLinesNow().empty());

  ASSERT_EQ(shure.timesReceived("< SET 1 METER_RATE 01000 >"), 1);
  program.endOrderly();
  EXPECT_TRUE(eventually([&] { return shure.timesReceived(shureMeteringOff) == 1; }));

  // Every line is in the record while the console still holds its first one.
  ASSERT_TRUE(eventually([&] { return countOf(recordedMessages(folder), "Lintera fechado pelo usuário") == 1; }));
  auto recorded = recordedMessages(folder);
  EXPECT_EQ(countStartingWith(recorded, "Receptor adicionado: "), 2);
  EXPECT_EQ(countStartingWith(recorded, "Recusado  10.255.255.1 canal 1: "), 30);
  EXPECT_EQ(countStartingWith(recorded, "Enviado   "), 2);
  EXPECT_TRUE(program.logLinesNow().empty());
  auto shown = program.request("GET", "/estado.json").json()["registro"];
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].get<std::string>().substr(9), "Lintera fechado pelo usuário");

  gate.open();
  auto messages = logMessages(program);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front(), "Receptor adicionado: Shure " + shure.address());
  // The first line was being written and at most ten more waited in the queue; the rest was
  // counted. Shown and left out together cover the 33 console lines that followed the first (1
  // added, 30 refused, 2 confirmed); the record's own lines may be among those left out.
  EXPECT_LE(messages.size(), 12u);
  const std::string leftOut = " linhas ficaram de fora: o console não aceitava texto";
  const std::string& last = messages.back();
  ASSERT_GT(last.size(), leftOut.size());
  ASSERT_EQ(last.substr(last.size() - leftOut.size()), leftOut);
  EXPECT_GE(std::stoul(last) + (messages.size() - 2), 33u) << last;
}

#ifndef _WIN32
// The whole program with its standard error in a pipe nobody reads: once the pipe is full every
// write to it blocks, as a console with a selection open does.
TEST(BlockedConsole, AStandardErrorNobodyReadsHoldsUpNothing) {
  FakeSsc ssc;
  TemporaryFolder home;
  int port = freePort();
  Running program({"-port", std::to_string(port)}, environmentFor(home.path()), Running::Errors::unreadPipe);
  ASSERT_TRUE(eventually([&] { return program.out().find("Registro") != std::string::npos; }, 10s));
  std::string code = readConfig(home.path())["code"];
  auto api = [&](const std::string& path, const std::string& body) {
    return httpRequest(port, "POST", path, body, {{"X-Lintera-Code", code}});
  };
  auto isOnline = [&] {
    auto list = api("/api/devices", "").json();
    for (const auto& device : list["devices"])
      if (device["id"] == ssc.address()) return device["online"] == true;
    return false;
  };
  ASSERT_EQ(api("/api/add", ordered_json{{"host", ssc.address()}}.dump()).status, 200);
  ASSERT_TRUE(eventually([&] { return isOnline(); }, 10s));

  // Far more than the pipe and the log's queue hold.
  for (int round = 0; round < 5; ++round) ASSERT_EQ(api("/api/apply", changesNobodyTakes(1000).dump()).status, 200);
  // A few of the real program's polls, each after a second.
  size_t start = ssc.receivedCount();
  while (ssc.receivedCount() < start + 12) {
    ASSERT_TRUE(isOnline());
    std::this_thread::sleep_for(100ms);
  }
  auto result = api("/api/apply", ordered_json{{"changes", {changeOf(ssc.address(), 1, 548500, "Voz")}}}.dump());
  EXPECT_EQ(result.json()["results"][0]["ok"], true) << result.body;
  EXPECT_EQ(result.json()["results"][0]["error"], nullptr) << result.body;

  ASSERT_TRUE(eventually(
      [&] {
        return program.err().find(" linhas ficaram de fora: o console não aceitava texto\n") != std::string::npos;
      },
      30s));
  EXPECT_TRUE(program.alive());
}
#endif

}  // namespace
}  // namespace lintera::testing
