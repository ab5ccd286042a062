#pragma once
// The running log: "  HH:MM:SS message" on the console, and the same events in the show's record.
// The console and the record each have a bounded queue and a writer thread of their own, so a
// console that stops taking writes (a mouse selection in the Windows console, a pipe nobody reads)
// holds up neither the caller nor the record: console lines beyond its queue are left out and
// counted, and once the console takes writes again one line says how many.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintera {

std::string formatLogLine(const std::tm& localTime, std::string_view message);

// The line that stands for lines left out while the console took no writes.
std::string leftOutLine(size_t count);

// What the record takes: the event's time and its message. It runs on the writer thread and
// gives a text for the console when the record has something to tell the user.
using RecordSink = std::function<std::optional<std::string>(std::time_t when, std::string_view message)>;

class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;
  static constexpr size_t defaultCapacity = 2000;
  // The record's queue: only a disk that stops taking writes fills it.
  static constexpr size_t recordCapacity = 20000;
  static constexpr size_t recentCount = 50;

  Log();  // writes to standard error
  explicit Log(Sink sink, size_t capacity = defaultCapacity);
  // Gives the writer a moment to write what is queued; a sink still blocked then is left behind.
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // A line for the console and the record.
  void write(std::string_view message) const;
  // A line for the record only (the program's start and end, which the console shows otherwise).
  void writeToRecord(std::string_view message) const;
  // From now on every line goes to the record too, and so do the lines written before that still
  // wait in its queue; earlier: the record's last lines of today.
  void keepRecord(RecordSink record, std::vector<std::string> earlier = {}) const;
  // The last lines the record took, "HH:MM:SS message", newest first.
  std::vector<std::string> recentRecord() const;
  // Why the record's last line could not be kept (a sentence for the user); empty while it is kept.
  std::string recordProblem() const;

  // Waits until every line written so far has reached the sinks (or was left out); lines for a
  // record not yet kept do not count.
  void flush() const;
  // The same with a limit; false when the sinks were still busy at its end.
  bool flushWithin(std::chrono::milliseconds limit) const;
  // flushWithin as a function that stays safe to call after the log is gone (from the thread of a
  // console event, while main returns).
  std::function<void()> flushLater(std::chrono::milliseconds limit) const;

 private:
  struct Writer;
  std::shared_ptr<Writer> writer_;
};

}  // namespace lintera
