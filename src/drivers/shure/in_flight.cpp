/*
 * Matches the replies of a receiver to the commands sent to it, using a queue in sending order.
 * Commands are read back from their text by commandsIn, queued by sent, and leave the queue
 * through reply, expire or lose, each of which returns what it settled. Registration must follow
 * the order of writing, since a refusal is charged to the front of the queue.
 */
#include "drivers/shure/in_flight.h"

#include "protocol/shure/framing.h"

namespace lintera::shure {
namespace {

// Whether a reply of (ch, property) is the kind of answer the command gets.
bool answers(const SentCommand& command, int ch, const std::string& property) {
  // The first matching channel report settles an ALL; the reports after it find the command gone.
  if (command.property == "ALL") return command.ch == 0 ? ch > 0 : ch == command.ch;
  return ch == command.ch && property == command.property;
}

// A set of a frequency or a name is answered only by the value it sent; an older value
// reported meanwhile may be anybody's report.
bool carriesSentValue(const SentCommand& command, const std::string& value) {
  if (!command.set) return true;
  if (command.property == "FREQUENCY") {
    // Compared as numbers, so leading zeros make no difference: «0470125» equals «470125».
    ParsedInt reported = atoi(value), sent = atoi(command.value);
    return reported.ok && sent.ok && reported.value == sent.value;
  }
  // The sent value was already unbraced by commandsIn, so only the reported one needs it here.
  if (command.property == "CHAN_NAME") return unbrace(value) == command.value;
  return true;
}

}  // namespace

std::vector<SentCommand> commandsIn(std::string_view text) {
  std::vector<SentCommand> commands;
  FrameScanner scanner;
  while (!text.empty()) {
    auto scan = scanner.scan(text);
    text.remove_prefix(scan.used);
    // An oversized frame is skipped and the scan goes on behind it; an unfinished one has used up
    // the text, which ends the loop.
    if (scan.step != FrameStep::frame) continue;
    auto words = tokens(scanner.takeFrame());
    if (words.size() < 2 || (words[0] != "GET" && words[0] != "SET")) continue;
    SentCommand command;
    command.set = words[0] == "SET";
    ParsedInt ch = atoi(words[1]);
    // A second word that is a number is the channel: «SET 1 FREQUENCY 470125» has its property at
    // 2, «GET MODEL» at 1 with channel 0. «GET 1» has no property and is left out.
    std::size_t propertyAt = ch.ok ? 2 : 1;
    if (words.size() <= propertyAt) continue;
    command.ch = ch.ok ? static_cast<int>(ch.value) : 0;
    command.property = words[propertyAt];
    std::string value;
    for (std::size_t i = propertyAt + 1; i < words.size(); ++i) value += (value.empty() ? "" : " ") + words[i];
    command.value = unbrace(value);
    commands.push_back(std::move(command));
  }
  return commands;
}

uint64_t InFlight::sent(SentCommand command, int64_t deadline) {
  uint64_t id = nextId_++;
  waiting_.push_back({id, std::move(command), deadline, std::nullopt});
  return id;
}

Settled InFlight::settle(const Waiting& waiting, Outcome outcome, std::string value) {
  return {waiting.id, outcome, std::move(value), waiting.command.property};
}

// Tells a set that saw its property take another value from one that heard nothing.
Settled InFlight::settleUnanswered(const Waiting& waiting) {
  if (waiting.otherValue) return settle(waiting, Outcome::otherValue, *waiting.otherValue);
  return settle(waiting, Outcome::unanswered);
}

std::vector<Settled> InFlight::reply(int ch, const std::string& property, const std::string& value) {
  if (waiting_.empty()) return {};
  std::vector<Settled> settled;
  if (value == "ERR" && (ch > 0 || property.empty())) {
    settled.push_back(settle(waiting_.front(), Outcome::refused));
    waiting_.pop_front();
    return settled;
  }
  Waiting& oldest = waiting_.front();
  if (answers(oldest.command, ch, property)) {
    if (!carriesSentValue(oldest.command, value)) {
      // The set keeps its place, as its own value may still come; the latest other value is kept
      // for settleUnanswered and otherValueSeen.
      oldest.otherValue = value;
      return {};
    }
    settled.push_back(settle(oldest, Outcome::answered, value));
    waiting_.pop_front();
    return settled;
  }
  // A later set's own value: in order, every command before it has had its answer,
  // one that was not recognised as such.
  for (std::size_t later = 1; later < waiting_.size(); ++later) {
    const SentCommand& command = waiting_[later].command;
    // Only sets may jump the queue: a report matching a waiting GET could be a pushed one and
    // proves nothing about the order.
    if (!command.set || !answers(command, ch, property) || !carriesSentValue(command, value)) continue;
    // With «GET MODEL» ahead of «SET 1 FREQUENCY 470125», a report of 470125 on channel 1 settles
    // the GET as unanswered and the SET as answered, then both are erased.
    for (std::size_t i = 0; i < later; ++i) settled.push_back(settleUnanswered(waiting_[i]));
    settled.push_back(settle(waiting_[later], Outcome::answered, value));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(later) + 1);
    return settled;
  }
  return {};
}

std::vector<Settled> InFlight::expire(int64_t now) {
  std::vector<Settled> settled;
  // Only the front is tested, so a command with an earlier deadline waits until those ahead of it
  // are settled. A deadline equal to now has passed.
  while (!waiting_.empty() && waiting_.front().deadline <= now) {
    settled.push_back(settleUnanswered(waiting_.front()));
    waiting_.pop_front();
  }
  return settled;
}

std::optional<std::string> InFlight::otherValueSeen(uint64_t id) const {
  for (const auto& waiting : waiting_)
    if (waiting.id == id) return waiting.otherValue;
  return std::nullopt;
}

std::vector<Settled> InFlight::lose() {
  std::vector<Settled> settled;
  // Another value seen earlier is not reported here; every command ends as connectionLost with an
  // empty value.
  for (const auto& waiting : waiting_) settled.push_back(settle(waiting, Outcome::connectionLost));
  waiting_.clear();
  return settled;
}

}  // namespace lintera::shure
