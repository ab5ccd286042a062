#pragma once
// The commands of one connection that the receiver has not answered yet, oldest first.
// A receiver answers one connection's commands in order, and «REP ERR» names nothing:
// it answers the oldest command still waiting. So a reply settles only the oldest
// command, and only when it is that command's own answer; everything else in between
// (pushed reports, meter frames, the rest of a «GET n ALL») is data, never an answer.
// A command keeps its place after its sender stopped waiting for it: its late answer
// must settle it, not the command behind it.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::shure {

enum class Outcome {
  answered,        // the command's own report (for a set: with the value that was sent)
  otherValue,      // a set answered with another value than the one sent
  refused,         // «REP ERR»
  unanswered,      // no answer within its limit, or a later command's answer came first
  connectionLost,  // the connection ended first
};

struct Settled {
  uint64_t id;
  Outcome outcome;
  std::string value;     // the reported value, when there is one
  std::string property;  // the command's: "MODEL", "LINK_STATUS", ...
};

// One command as it went on the wire, read back from its text.
struct SentCommand {
  bool set = false;
  int ch = 0;            // 0: the receiver itself, or every channel with ALL
  std::string property;  // "MODEL", "ALL", "FREQUENCY", ...
  std::string value;     // a set's value, unbraced
};

// The commands in a command string, in order; frames that are not commands are left out.
std::vector<SentCommand> commandsIn(std::string_view text);

class InFlight {
 public:
  // Registers a command that is about to be written; gives its id. deadline: the time
  // (nowMs) after which it counts as unanswered.
  uint64_t sent(SentCommand command, int64_t deadline);

  // A reply as the reply handling offers it (see Resolve): what it settles, if anything.
  // Only «REP ERR» and a channel's ERR refuse: a receiver's own value may read ERR.
  std::vector<Settled> reply(int ch, const std::string& property, const std::string& value);
  // Commands whose deadline passed, oldest first; the ones behind them may be answered again.
  std::vector<Settled> expire(int64_t now);
  // The connection ended: every command is settled as lost.
  std::vector<Settled> lose();

  // The other value that a set still waiting has seen reported; none when it saw none or
  // is no longer waiting.
  std::optional<std::string> otherValueSeen(uint64_t id) const;

  bool empty() const { return waiting_.empty(); }

 private:
  struct Waiting {
    uint64_t id;
    SentCommand command;
    int64_t deadline;
    std::optional<std::string> otherValue;  // a set that saw its property reported with another value
  };
  static Settled settle(const Waiting& waiting, Outcome outcome, std::string value = "");
  static Settled settleUnanswered(const Waiting& waiting);

  std::deque<Waiting> waiting_;
  uint64_t nextId_ = 1;
};

}  // namespace lintera::shure
