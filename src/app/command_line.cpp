/*
 * Reads the program's arguments into a CommandLine and builds the usage text. parseCommandLine
 * walks the arguments from the left and stops at the first one that is not an option, leaving the
 * rest unread. A port value goes through parseInteger, whose result separates malformed text from
 * a number too large to hold. The first bad flag or value ends the walk with a complaint, and a
 * help flag ends it too.
 */
#include "app/command_line.h"

#include <limits>
#include <optional>

namespace lintera {
namespace {

// Letters count from 10 in either case; 99 is above every base used here, so the caller's d >=
// base test rejects other characters.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// An integer as a program's literal: decimal, 0x, 0o, 0b, or a bare leading 0 for octal;
// underscores may separate digits.
enum class IntegerError { none, syntax, range };
IntegerError parseInteger(std::string text, int64_t& out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.erase(0, 1);
  }
  int base = 10;
  bool prefixed = false;
  if (text.size() >= 2 && text[0] == '0') {
    // Setting bit 0x20 folds a capital to lower case ('X' becomes 'x') and leaves the digits as
    // they are.
    char marker = static_cast<char>(text[1] | 0x20);
    if (marker == 'x')
      base = 16, prefixed = true;
    else if (marker == 'o')
      base = 8, prefixed = true;
    else if (marker == 'b')
      base = 2, prefixed = true;
    else
      base = 8;
  }
  // A bare leading 0 stays among the digits, where it adds nothing: "010" gives 8, while "08"
  // fails as syntax.
  std::string digits = prefixed ? text.substr(2) : text;
  // An underscore must stand between two digits (or right after a prefix).
  std::string clean;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] != '_') {
      clean += digits[i];
      continue;
    }
    bool afterDigit = i > 0 && digits[i - 1] != '_';
    bool afterPrefix = i == 0 && prefixed;
    bool beforeDigit = i + 1 < digits.size() && digits[i + 1] != '_';
    if (!(afterDigit || afterPrefix) || !beforeDigit) return IntegerError::syntax;
  }
  if (clean.empty()) return IntegerError::syntax;
  // The negative side reaches one further, to 2^63.
  uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                            : uint64_t(std::numeric_limits<int64_t>::max());
  uint64_t value = 0;
  bool overflow = false;
  for (char c : clean) {
    int d = digitValue(c);
    if (d >= base) return IntegerError::syntax;
    // Tested before multiplying, so value never passes limit. The loop goes on after an overflow
    // because a bad digit further along must still be reported as syntax, not range.
    if (value > (limit - uint64_t(d)) / uint64_t(base))
      overflow = true;
    else
      value = value * uint64_t(base) + uint64_t(d);
  }
  if (overflow) return IntegerError::range;
  // Subtracting in unsigned arithmetic lets 2^63 become the smallest int64_t without a signed
  // overflow.
  out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
  return IntegerError::none;
}

CommandLine invalid(std::string complaint) {
  CommandLine result;
  result.outcome = CommandLine::Outcome::invalid;
  result.complaint = std::move(complaint);
  return result;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // the options end at the first other argument
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--" ends the options
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return invalid("bad flag syntax: " + arg);
    std::optional<std::string> value;
    // "-port=" yields an empty value, not a missing one, so parseInteger rejects it and the next
    // argument is not taken.
    if (auto equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
    }
    if (name == "h" || name == "help") {
      result.outcome = CommandLine::Outcome::help;
      return result;
    }
    if (name != "port") return invalid("flag provided but not defined: -" + name);
    if (!value) {
      if (i + 1 >= args.size()) return invalid("flag needs an argument: -port");
      value = args[++i];
    }
    int64_t port = 0;
    switch (parseInteger(*value, port)) {
      case IntegerError::syntax:
        return invalid("invalid value \"" + *value + "\" for flag -port: parse error");
      case IntegerError::range:
        return invalid("invalid value \"" + *value + "\" for flag -port: value out of range");
      case IntegerError::none:
        break;
    }
    if (port > 65535) return invalid("invalid value \"" + *value + "\" for flag -port: not a TCP port (1-65535)");
    // Zero and negative numbers are accepted and count as not given; when -port is repeated, the
    // last one wins.
    result.port = port > 0 ? port : 0;
  }
  return result;
}

std::string usageText(const std::string& programName) {
  return "Usage of " + programName + ":\n  -port int\n    \tporta local (padrão 47800)\n";
}

}  // namespace lintera
