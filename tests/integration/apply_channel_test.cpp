// A change names its channel by number: only channels the receivers can have reach them.

#include <gtest/gtest.h>

#include "support/fake_shure.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

TEST(ApplyChannel, NumbersNoChannelCanHaveAreRefusedAndNothingIsSent) {
  sim::ShureReceiver stage = scriptedShure("SLXD4", "Palco", "G58", "2.4.10.0");
  stage.channels[1] = {"Vocal 1", 550000, "1,01", "SLXD2", 4, 325, 1, -37, -18};
  FakeShure receiver(stage);
  TemporaryFolder folder;
  TestProgram program(folder.path());
  ASSERT_EQ(add(program, receiver.address()).status, 200);
  ASSERT_TRUE(eventually([&] { return listedDevice(program, receiver.address())["channels"].size() == 1; }));

  struct Case {
    std::string ch;  // as the request writes it
    std::string error;
  };
  const std::vector<Case> cases = {
      {"4294967297", "número de canal inválido: 4294967297"},  // 2^32 + 1, which an int reads as 1
      {"2147483648", "número de canal inválido: 2147483648"},
      {"0", "número de canal inválido: 0"},
      {"-1", "número de canal inválido: -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch);
    auto reply = program.api("/api/apply", R"({"changes":[{"id":")" + receiver.address() + R"(","ch":)" + c.ch +
                                               R"(,"freqKHz":524125,"name":"Novo"}]})");
    ASSERT_EQ(reply.status, 200);
    auto outcome = reply.json()["results"][0];
    EXPECT_EQ(outcome["ok"], false);
    EXPECT_EQ(outcome["error"], c.error);
  }
  // Channel 1 itself is still changed, and it is the only change the receiver ever heard of.
  auto reply = program.api(
      "/api/apply", R"({"changes":[{"id":")" + receiver.address() + R"(","ch":1,"freqKHz":524125,"name":"Novo"}]})");
  EXPECT_EQ(reply.json()["results"][0]["ok"], true);
  std::vector<std::string> sets;
  for (const auto& command : receiver.commands())
    if (command.starts_with("< SET") &&
        (command.find("FREQUENCY") != std::string::npos || command.find("CHAN_NAME") != std::string::npos))
      sets.push_back(command);
  EXPECT_EQ(sets, (std::vector<std::string>{"< SET 1 FREQUENCY 524125 >", "< SET 1 CHAN_NAME {Novo} >"}));
}

}  // namespace
}  // namespace lintera::testing
