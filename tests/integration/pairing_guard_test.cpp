// Guessing the pairing code: a flood of wrong codes from a page elsewhere, through real
// HTTP on loopback over many connections, while the control app keeps being served.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "core/identity.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

using namespace std::chrono_literals;

const std::string intruder = "https://intruso.example";
const std::string heldBack =
    "{\"error\":\"Muitas tentativas com código errado. Aguarde alguns segundos e tente de novo.\"}\n";

std::string wrongCodeFor(const std::string& code, int n) {
  std::string wrong = std::to_string(100000 + (n * 7919) % 900000);
  return wrong == code ? "000000" : wrong;
}

// Every connection sends its guesses one after the other, each on a new connection as a page would.
std::vector<HttpReply> flood(TestProgram& program, const std::string& code, int connections, int guessesEach) {
  std::vector<std::vector<HttpReply>> replies(connections);
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c)
    threads.emplace_back([&, c] {
      for (int g = 0; g < guessesEach; ++g) {
        std::string path = g % 2 == 0 ? "/api/hello" : "/api/devices";
        replies[c].push_back(program.request(
            "GET", path, "", {{"Origin", intruder}, {"X-Lintera-Code", wrongCodeFor(code, c * guessesEach + g)}}));
      }
    });
  for (auto& thread : threads) thread.join();
  std::vector<HttpReply> all;
  for (auto& some : replies) all.insert(all.end(), some.begin(), some.end());
  return all;
}

bool compared(const HttpReply& reply) {
  return reply.status == 401 || (reply.status == 200 && reply.json()["paired"] == false);
}

TEST(PairingGuard, FloodFromElsewhereIsHeldBackWhileTheControlAppIsServed) {
  TemporaryFolder folder;
  // No refill during the test: exactly the burst is compared, whatever the machine's speed.
  TestProgram program(folder.path(), fastDriverTimings(), {.guessLimits = {.burst = 10, .refill = 24h}});
  const std::string code = program.code();
  const std::string own(solvaneUrl);

  std::atomic<bool> flooding = true;
  std::map<std::string, std::map<int, int>> controlApp;  // what the control app's requests got, by kind
  std::thread served([&] {
    do {
      auto right = program.request("GET", "/api/devices", "", {{"Origin", own}, {"X-Lintera-Code", code}});
      ++controlApp["right code"][right.status];
      auto wrong = program.request("GET", "/api/hello", "", {{"Origin", own}, {"X-Lintera-Code", "000000"}});
      ++controlApp["wrong code"][wrong.status == 200 && wrong.json()["paired"] == false ? 200 : wrong.status];
      ++controlApp["no code, from elsewhere"][program.request("GET", "/api/hello", "", {{"Origin", intruder}}).status];
    } while (flooding);
  });
  auto replies = flood(program, code, 16, 20);
  flooding = false;
  served.join();

  int comparedCount = 0;
  for (const auto& reply : replies) {
    if (compared(reply)) {
      ++comparedCount;
      continue;
    }
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(reply.body, heldBack);
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), intruder);
    EXPECT_EQ(reply.header("Vary"), "Origin");
  }
  EXPECT_EQ(comparedCount, 10);
  for (const auto& [kind, statuses] : controlApp) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(statuses.size(), 1u);
    EXPECT_GT(statuses.begin()->second, 0);
  }
  EXPECT_EQ(controlApp["right code"].count(200), 1u);
  EXPECT_EQ(controlApp["wrong code"].count(200), 1u);
  EXPECT_EQ(controlApp["no code, from elsewhere"].count(200), 1u);

  // Held back, even the right code is not compared; the control app's own origin still pairs.
  auto hello = [&](const std::string& origin) {
    return program.request("GET", "/api/hello", "", {{"Origin", origin}, {"X-Lintera-Code", code}});
  };
  EXPECT_EQ(hello(intruder).status, 429);
  EXPECT_EQ(hello("").status, 429);  // a client that names no origin counts as elsewhere
  EXPECT_EQ(hello(own).json()["paired"], true);
  EXPECT_EQ(program.request("GET", "/api/devices", "", {{"Origin", intruder}}).status, 401);
  EXPECT_EQ(program.request("OPTIONS", "/api/apply", "", {{"Origin", intruder}}).status, 204);
}

TEST(PairingGuard, RightCodePairsAgainAfterTheFloodEnds) {
  TemporaryFolder folder;
  TestProgram program(folder.path(), fastDriverTimings(), {.guessLimits = {.burst = 10, .refill = 200ms}});
  const std::string code = program.code();
  auto replies = flood(program, code, 16, 10);
  EXPECT_GT(std::count_if(replies.begin(), replies.end(), [](const auto& r) { return r.status == 429; }), 0);
  EXPECT_TRUE(eventually([&] {
    auto reply = program.request("GET", "/api/hello", "", {{"Origin", intruder}, {"X-Lintera-Code", code}});
    return reply.status == 200 && reply.json()["paired"] == true;
  }));
  EXPECT_EQ(program.request("GET", "/api/devices", "", {{"Origin", intruder}, {"X-Lintera-Code", code}}).status, 200);
}

}  // namespace
}  // namespace lintera::testing
