#include "core/log.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "core/console_sink.h"

namespace lintera {
namespace {

constexpr auto endingGrace = std::chrono::seconds(2);

struct Entry {
  std::time_t when = 0;
  std::string message;
  bool toConsole = true;
};

std::string clockText(const std::tm& t) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return stamp;
}

}  // namespace

std::string formatLogLine(const std::tm& t, std::string_view message) {
  std::string line = "  " + clockText(t) + " ";
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

std::string leftOutLine(size_t count) {
  if (count == 1) return "1 linha ficou de fora: o console não aceitava texto";
  return std::to_string(count) + " linhas ficaram de fora: o console não aceitava texto";
}

// Shared by the log and its thread, so that a thread left behind in a blocked write at the
// program's end still finds it.
struct Log::Writer {
  Sink console;
  size_t capacity;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Entry> queue;
  size_t leftOut = 0;
  bool writing = false;
  bool stopping = false;
  bool finished = false;
  RecordSink record;
  std::deque<std::string> recent;

  Writer(Sink sink, size_t limit) : console(std::move(sink)), capacity(limit == 0 ? 1 : limit) {}

  void add(std::string_view message, bool toConsole) {
    std::time_t when = std::time(nullptr);
    std::lock_guard lock(mutex);
    recent.push_front(clockText(localTime(when)) + " " + std::string(message));
    if (recent.size() > recentCount) recent.pop_back();
    if (queue.size() >= capacity) {
      ++leftOut;
      return;
    }
    queue.push_back({when, std::string(message), toConsole});
    changed.notify_all();
  }

  void run() {
    std::vector<Entry> batch;
    bool recordComplained = false;
    for (;;) {
      size_t leftOutNow = 0;
      RecordSink recordNow;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !queue.empty() || leftOut > 0 || stopping; });
        if (queue.empty() && leftOut == 0) break;
        batch.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
        queue.clear();
        leftOutNow = leftOut;
        leftOut = 0;
        recordNow = record;
        writing = true;
      }
      // The lines left out came after every queued one: the queue was full when they came.
      if (leftOutNow > 0) batch.push_back({std::time(nullptr), leftOutLine(leftOutNow), true});
      // The record first, the console after: the file never waits behind a console write of its batch.
      std::optional<std::string> complaint;
      if (recordNow)
        for (const auto& entry : batch)
          if (auto failed = recordNow(entry.when, entry.message); failed && !complaint) complaint = failed;
      if (complaint && !recordComplained) {
        recordComplained = true;
        console(formatLogLine(localTime(std::time(nullptr)), *complaint));
      }
      for (const auto& entry : batch)
        if (entry.toConsole) console(formatLogLine(localTime(entry.when), entry.message));
      batch.clear();
      std::lock_guard lock(mutex);
      writing = false;
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }

  bool idle() const { return queue.empty() && leftOut == 0 && !writing; }
};

Log::Log() : Log(writeToStandardError) {}

Log::Log(Sink sink, size_t capacity) : writer_(std::make_shared<Writer>(std::move(sink), capacity)) {
  std::thread([writer = writer_] { writer->run(); }).detach();
}

Log::~Log() {
  std::unique_lock lock(writer_->mutex);
  writer_->stopping = true;
  writer_->changed.notify_all();
  writer_->changed.wait_for(lock, endingGrace, [this] { return writer_->finished; });
}

void Log::write(std::string_view message) const { writer_->add(message, true); }

void Log::writeToRecord(std::string_view message) const { writer_->add(message, false); }

void Log::keepRecord(RecordSink record, std::vector<std::string> earlier) const {
  std::lock_guard lock(writer_->mutex);
  writer_->record = std::move(record);
  for (auto& line : earlier) {
    if (writer_->recent.size() >= recentCount) break;
    writer_->recent.push_back(std::move(line));
  }
}

std::vector<std::string> Log::recentRecord() const {
  std::lock_guard lock(writer_->mutex);
  return {writer_->recent.begin(), writer_->recent.end()};
}

void Log::flush() const {
  std::unique_lock lock(writer_->mutex);
  writer_->changed.wait(lock, [this] { return writer_->idle(); });
}

bool Log::flushWithin(std::chrono::milliseconds limit) const {
  std::unique_lock lock(writer_->mutex);
  return writer_->changed.wait_for(lock, limit, [this] { return writer_->idle(); });
}

std::function<void()> Log::flushLater(std::chrono::milliseconds limit) const {
  return [writer = writer_, limit] {
    std::unique_lock lock(writer->mutex);
    writer->changed.wait_for(lock, limit, [&writer] { return writer->idle(); });
  };
}

}  // namespace lintera
