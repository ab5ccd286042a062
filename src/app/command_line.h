#pragma once
// The one option, -port, read with the usual single-dash flag rules.

#include <cstdint>
#include <string>
#include <vector>

namespace lintera {

struct CommandLine {
  enum class Outcome { run, help, invalid };
  Outcome outcome = Outcome::run;
  int64_t port = 0;       // 0 when not given
  std::string complaint;  // for invalid: what was wrong
};

// args: everything after the program's own name.
CommandLine parseCommandLine(const std::vector<std::string>& args);
std::string usageText(const std::string& programName);

}  // namespace lintera
