/*
 * Runs the command-line parser over a table of argument lists and compares the outcome, port and
 * complaint of each with the expected ones, then pins the usage text. The rows do not depend on
 * each other, and a failing row is named by its own arguments.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace lintera {
namespace {

using Outcome = CommandLine::Outcome;

TEST(CommandLine, FlagRules) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    // Zero stands for no port chosen: an empty command line, -port 0 and -port -3 all give it, and
    // so does each help or invalid row.
    int64_t port;
    std::string complaint;
  };
  // 8000 is written as 0x1F40, 0o17500, 0b1111101000000 and 017500. A bare leading zero therefore
  // means octal, and 08 fails because 8 is no octal digit. A repeated flag keeps its last value.
  // Parsing stops at the first plain word or at --, which is why the bad -port x after extra and
  // the unknown -nope raise no complaint.
  const std::vector<Case> cases = {
      {{}, Outcome::run, 0, ""},
      {{"-port", "5000"}, Outcome::run, 5000, ""},
      {{"-port=5000"}, Outcome::run, 5000, ""},
      {{"--port", "5000"}, Outcome::run, 5000, ""},
      {{"--port=5000"}, Outcome::run, 5000, ""},
      {{"-port", "0x1F40"}, Outcome::run, 8000, ""},
      {{"-port", "0o17500"}, Outcome::run, 8000, ""},
      {{"-port", "0b1111101000000"}, Outcome::run, 8000, ""},
      {{"-port", "017500"}, Outcome::run, 8000, ""},
      {{"-port", "5_000"}, Outcome::run, 5000, ""},
      {{"-port", "0"}, Outcome::run, 0, ""},
      {{"-port", "-3"}, Outcome::run, 0, ""},
      {{"-port", "5000", "-port", "6000"}, Outcome::run, 6000, ""},
      {{"-port", "5000", "extra", "-port", "x"}, Outcome::run, 5000, ""},
      {{"-port", "5000", "--", "-nope"}, Outcome::run, 5000, ""},
      {{"-h"}, Outcome::help, 0, ""},
      {{"-help"}, Outcome::help, 0, ""},
      {{"--help"}, Outcome::help, 0, ""},
      {{"-x"}, Outcome::invalid, 0, "flag provided but not defined: -x"},
      {{"-port"}, Outcome::invalid, 0, "flag needs an argument: -port"},
      {{"-port", "abc"}, Outcome::invalid, 0, "invalid value \"abc\" for flag -port: parse error"},
      {{"-port", "08"}, Outcome::invalid, 0, "invalid value \"08\" for flag -port: parse error"},
      {{"-port", "5__0"}, Outcome::invalid, 0, "invalid value \"5__0\" for flag -port: parse error"},
      {{"-port=99999999999999999999"},
       Outcome::invalid,
       0,
       "invalid value \"99999999999999999999\" for flag -port: value out of range"},
      {{"---port", "1"}, Outcome::invalid, 0, "bad flag syntax: ---port"},
      {{"-port", "65535"}, Outcome::run, 65535, ""},
      {{"-port", "65536"}, Outcome::invalid, 0, "invalid value \"65536\" for flag -port: not a TCP port (1-65535)"},
      {{"-port=70000"}, Outcome::invalid, 0, "invalid value \"70000\" for flag -port: not a TCP port (1-65535)"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    auto parsed = parseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    EXPECT_EQ(parsed.port, c.port);
    EXPECT_EQ(parsed.complaint, c.complaint);
  }
}

TEST(CommandLine, UsageNamesTheOptionAndItsHelp) {
  EXPECT_EQ(usageText("lintera"), "Usage of lintera:\n  -port int\n    \tporta local (padrão 47800)\n");
}

}  // namespace
}  // namespace lintera
