// The program as a user starts it: command line, banner, configuration file, a second copy.

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/http_client.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using namespace std::chrono_literals;

// Each argument list runs a fresh process to its end in the same empty home folder. Help ends with
// 0 and a bad flag with 2, and both write to standard error, so the output stays empty.
TEST(Process, CommandLineExitStatuses) {
  TemporaryFolder home;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errorStart;
  };
  const std::vector<Case> cases = {
      {{"-h"}, 0, "Usage of "},
      {{"-help"}, 0, "Usage of "},
      {{"-x"}, 2, "flag provided but not defined: -x\nUsage of "},
      {{"-port", "abc"}, 2, "invalid value \"abc\" for flag -port: parse error\nUsage of "},
      {{"-port", "70000"}, 2, "invalid value \"70000\" for flag -port: not a TCP port (1-65535)\nUsage of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    auto finished = runToEnd(c.args, environmentFor(home.path()));
    EXPECT_EQ(finished.status, c.status);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(finished.err.rfind(c.errorStart, 0), 0u) << finished.err;
    EXPECT_NE(finished.err.find("porta local (padrão 47800)"), std::string::npos);
    EXPECT_EQ(finished.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.path() / "QuorvexLintera")) << "a bad command line loads nothing";
}

TEST(Process, BannerConfigurationAndASecondCopy) {
  TemporaryFolder home;
  int port = freePort();
  Running first({"-port", std::to_string(port)}, environmentFor(home.path()));
  // The log heading comes after the banner, so once it is there the banner can be searched as a
  // whole.
  ASSERT_TRUE(eventually([&] { return first.out().find("Registro") != std::string::npos; }, 10000ms)) << first.out();
  const std::string& banner = first.out();
  // No escape byte, since the output is captured and does not go to a terminal.
  EXPECT_EQ(banner.find('\x1b'), std::string::npos);
  EXPECT_NE(banner.find("  Painel do Lintera       http://127.0.0.1:" + std::to_string(port) + "\n"),
            std::string::npos);

  auto config = readConfig(home.path());
  ASSERT_TRUE(config.is_object());
  // The port from the command line has to be stored: the second copy is started without -port and
  // meets the first one only through this file.
  EXPECT_EQ(config["port"], port);
  std::string code = config["code"];
  EXPECT_NE(banner.find("  Código de pareamento    " + code + "\n"), std::string::npos);
  EXPECT_EQ(httpRequest(port, "GET", "/api/hello", "", {{"X-Lintera-Code", code}}).json()["paired"], true);

  // Standard input is at its end, so the error screen does not wait for Enter.
  auto second = runToEnd({}, environmentFor(home.path()));
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.out.find("  Não foi possível abrir a porta " + std::to_string(port) + ".\n"), std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("  Pressione Enter para sair.\n"), std::string::npos);
  // The second copy gives up before the log heading, while the first goes on running and
  // answering.
  EXPECT_EQ(second.out.find("Registro"), std::string::npos);
  EXPECT_TRUE(first.alive());
  EXPECT_EQ(httpRequest(port, "GET", "/api/hello").status, 200);
}

}  // namespace
}  // namespace lintera::testing
