// The show's record: the day's file beside config.json gets what the console shows and more
// (receivers lost and back, the program's start and end), and the status page shows its last
// lines; a record that cannot be written stops nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/record_file.h"
#include "core/clock.h"
#include "support/fake_ssc.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

fs::path recordFolder(const TemporaryFolder& home) { return home.path() / "QuorvexLintera" / "registro"; }
fs::path todaysRecord(const TemporaryFolder& home) {
  return recordFolder(home) / recordFileName(localTime(std::time(nullptr)));
}

// The record's messages, without their time stamps ("14:03:07 message\n").
std::vector<std::string> recordedMessages(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> messages;
  for (std::string line; std::getline(in, line);) messages.push_back(line.size() > 9 ? line.substr(9) : line);
  return messages;
}

bool hasMessageStartingWith(const std::vector<std::string>& messages, const std::string& start) {
  for (const auto& message : messages)
    if (message.rfind(start, 0) == 0) return true;
  return false;
}

bool online(TestProgram& program, const std::string& id) { return listedDevice(program, id)["online"] == true; }

TEST(Record, TheDaysFileGetsTheConsolesLinesReceiversLostAndBackAndTheProgramsStartAndEnd) {
  FakeSsc receiver;
  TemporaryFolder home;
  TestProgram program(home.path());
  const std::string name = "Sennheiser " + receiver.address();
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  ASSERT_TRUE(eventually([&] { return online(program, receiver.address()); }));
  auto reply = program.api("/api/apply",
                           ordered_json{{"changes", {changeOf(receiver.address(), 1, 548500, "Voz")}}}.dump());
  ASSERT_EQ(reply.json()["results"][0]["ok"], true) << reply.body;
  auto file = todaysRecord(home);
  ASSERT_TRUE(eventually([&] { return hasMessageStartingWith(recordedMessages(file), "Receptor online: " + name); }));

  receiver.setSilent(true);
  ASSERT_TRUE(eventually([&] { return !online(program, receiver.address()); }));
  ASSERT_TRUE(
      eventually([&] { return hasMessageStartingWith(recordedMessages(file), "Receptor sem resposta: " + name); }));
  receiver.setSilent(false);
  ASSERT_TRUE(eventually([&] { return online(program, receiver.address()); }));
  ASSERT_TRUE(eventually([&] { return countOf(recordedMessages(file), "Receptor online: " + name) == 2; }));
  program.endOrderly();
  ASSERT_TRUE(eventually([&] { return countOf(recordedMessages(file), "Lintera fechado pelo usuário") == 1; }));

  auto messages = recordedMessages(file);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(),
            "Lintera aberto, versão 1.1.0, painel em http://127.0.0.1:" + std::to_string(program.port()));
  // Every console line is in the record, in the same words.
  for (const auto& line : logMessages(program)) {
    SCOPED_TRACE(line);
    EXPECT_EQ(countOf(messages, line), 1);
  }
  // The console has its banner instead of the start line; the status page shows the receivers.
  for (const std::string start : {"Lintera ", "Receptor online: ", "Receptor sem resposta: "})
    EXPECT_FALSE(hasMessageStartingWith(logMessages(program), start)) << start;

  // The status page: the record's last lines, newest first.
  auto state = program.request("GET", "/estado.json").json();
  ASSERT_TRUE(state["registro"].is_array()) << state.dump();
  std::vector<std::string> shown;
  for (const auto& line : state["registro"]) shown.push_back(line.get<std::string>().substr(9));
  std::vector<std::string> newestFirst(messages.rbegin(), messages.rend());
  EXPECT_EQ(shown, newestFirst);

  // A new run shows the day's earlier lines after its own.
  TestProgram again(home.path());
  auto shownAgain = again.request("GET", "/estado.json").json()["registro"];
  ASSERT_TRUE(shownAgain.is_array());
  ASSERT_GT(shownAgain.size(), messages.size());
  std::vector<std::string> earlier;
  for (size_t i = shownAgain.size() - messages.size(); i < shownAgain.size(); ++i)
    earlier.push_back(shownAgain[i].get<std::string>().substr(9));
  EXPECT_EQ(earlier, newestFirst);
}

TEST(Record, ARecordThatCannotBeWrittenStopsNothingAndIsReportedOnce) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& today)> spoil;
  };
  std::vector<Case> cases = {
      {"a file where the folder goes", [](const fs::path& folder, const fs::path&) { writeFile(folder, "x"); }},
#ifdef __linux__
      {"a full disk",
       [](const fs::path& folder, const fs::path& today) {
         fs::create_directories(folder);
         fs::create_symlink("/dev/full", today);
       }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSsc receiver;
    TemporaryFolder home;
    c.spoil(recordFolder(home), todaysRecord(home));
    TestProgram program(home.path());
    ASSERT_EQ(add(program, receiver.address()).status, 200);
    ASSERT_TRUE(eventually([&] { return online(program, receiver.address()); }));
    for (int ch : {1, 2}) {
      auto reply = program.api(
          "/api/apply", ordered_json{{"changes", {changeOf(receiver.address(), ch, 548500 + ch * 25, "Voz")}}}.dump());
      EXPECT_EQ(reply.json()["results"][0]["error"], nullptr) << reply.body;
    }
    auto messages = logMessages(program);
    std::ptrdiff_t complaints = 0;
    for (const auto& message : messages)
      complaints += message.rfind("O registro do evento não está sendo gravado: não foi possível ", 0) == 0;
    EXPECT_EQ(complaints, 1) << ::testing::PrintToString(messages);
    EXPECT_TRUE(hasMessageStartingWith(messages, "Enviado   " + receiver.address() + " canal 2"));
  }
}

}  // namespace
}  // namespace lintera::testing
