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

// How many messages start with the words and end with the receiver's address: the watch names it
// with what it knows then (its model and name once it reported them).
std::ptrdiff_t countAbout(const std::vector<std::string>& messages, const std::string& words, const std::string& id) {
  return std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
    return message.starts_with(words) &&
           (message.ends_with(" " + id) || message.find(" " + id + " (") != std::string::npos);
  });
}

bool online(TestProgram& program, const std::string& id) { return listedDevice(program, id)["online"] == true; }

TEST(Record, TheDaysFileGetsTheConsolesLinesReceiversLostAndBackAndTheProgramsStartAndEnd) {
  FakeSsc receiver;
  TemporaryFolder home;
  TestProgram program(home.path());
  const std::string id = receiver.address();
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  ASSERT_TRUE(eventually([&] { return online(program, receiver.address()); }));
  auto reply = program.api("/api/apply",
                           ordered_json{{"changes", {changeOf(receiver.address(), 1, 548500, "Voz")}}}.dump());
  ASSERT_EQ(reply.json()["results"][0]["ok"], true) << reply.body;
  auto file = todaysRecord(home);
  ASSERT_TRUE(eventually([&] { return countAbout(recordedMessages(file), "Receptor online: Sennheiser ", id) == 1; }));

  receiver.setSilent(true);
  ASSERT_TRUE(eventually([&] { return !online(program, receiver.address()); }));
  // By now the receiver has told its model and name: the line names the rack unit.
  ASSERT_TRUE(eventually([&] {
    return hasMessageStartingWith(recordedMessages(file), "Receptor sem resposta: Sennheiser EWDX2CHD \"PALCO\" " + id);
  }));
  receiver.setSilent(false);
  ASSERT_TRUE(eventually([&] { return online(program, receiver.address()); }));
  ASSERT_TRUE(eventually([&] { return countAbout(recordedMessages(file), "Receptor online: Sennheiser ", id) == 2; }));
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
  ordered_json shownAgain;
  ASSERT_TRUE(eventually([&] {
    shownAgain = again.request("GET", "/estado.json").json()["registro"];
    return shownAgain.is_array() && shownAgain.size() > messages.size();
  }));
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
    EXPECT_TRUE(
        hasMessageStartingWith(messages, "Enviado   Sennheiser EWDX2CHD \"PALCO\" " + receiver.address() + " canal 2"));
    // The status page shows no line the record did not take, and says why.
    auto state = program.request("GET", "/estado.json").json();
    for (const auto& line : state["registro"]) EXPECT_EQ(line.get<std::string>().find("Enviado"), std::string::npos);
    EXPECT_TRUE(state["registroFalha"].get<std::string>().starts_with(
        "O registro do evento não está sendo gravado: não foi possível "))
        << state.dump();
  }
}

// The configuration is read before the record is set up beside it: the line that says where an
// unusable file went still reaches the record.
TEST(Record, TheLineThatAFileWasKeptAsideIsInTheRecord) {
  TemporaryFolder home;
  writeFile(home.path() / "QuorvexLintera" / "config.json", "{\"code\":");
  TestProgram program(home.path());
  const std::string keptAside =
      "O arquivo de configuração não pôde ser usado (o conteúdo não é uma configuração em JSON "
      "válida): foi guardado como ";
  ASSERT_TRUE(eventually([&] { return hasMessageStartingWith(recordedMessages(todaysRecord(home)), keptAside); }));
  EXPECT_TRUE(hasMessageStartingWith(logMessages(program), keptAside));
  auto state = program.request("GET", "/estado.json").json();
  EXPECT_EQ(state["registroFalha"], "");
}

}  // namespace
}  // namespace lintera::testing
