/*
 * Stamps log messages with the time and passes them through two bounded queues, one for a console
 * sink and one for a record sink, each emptied by its own detached thread. The queues, the recent
 * lines and the flags live in Log::Writer under one mutex, with one condition variable to wake the
 * threads and whoever waits for them. A thread takes its whole queue under the lock, calls the
 * sink without it, then locks again to report the batch done. Record lines wait until keepRecord
 * supplies a sink.
 */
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

namespace {

std::string recordLeftOutLine(size_t count) {
  if (count == 1) return "1 linha ficou de fora do registro: o arquivo não aceitava texto a tempo";
  return std::to_string(count) + " linhas ficaram de fora do registro: o arquivo não aceitava texto a tempo";
}

// One writer's bounded queue. What does not fit is counted, and said once there is room.
struct Lane {
  // A limit of 0 becomes 1, since a lane without room would drop every line.
  explicit Lane(size_t limit) : capacity(limit == 0 ? 1 : limit) {}
  size_t capacity;
  std::deque<Entry> queue;
  size_t leftOut = 0;
  // True from take until the thread reports the batch done. The queue is already empty during that
  // time, so idle needs this to see that lines are still on their way.
  bool writing = false;
  bool finished = false;

  // Runs with the mutex held. With a capacity of 2, five pushes queue two entries and raise
  // leftOut to 3; the next take returns three entries, the last being the notice, and the lane has
  // room again.
  void push(Entry entry) {
    if (queue.size() >= capacity)
      ++leftOut;
    else
      queue.push_back(std::move(entry));
  }
  bool hasWork() const { return !queue.empty() || leftOut > 0; }
  bool idle() const { return !hasWork() && !writing; }
  // Takes what waits; the lines left out came after every queued one: the queue was full then.
  std::vector<Entry> take(const std::function<std::string(size_t)>& leftOutText) {
    std::vector<Entry> batch(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    // The notice carries the time of this take, not that of the lost lines.
    if (leftOut > 0) batch.push_back({std::time(nullptr), leftOutText(leftOut)});
    leftOut = 0;
    writing = true;
    return batch;
  }
};

}  // namespace

// Shared by the log and its threads, so that a thread left behind in a blocked write at the
// program's end still finds it.
struct Log::Writer {
  Sink console;

  std::mutex mutex;
  std::condition_variable changed;
  Lane toConsole;
  Lane toRecord{recordCapacity};
  bool stopping = false;
  RecordSink record;
  std::deque<std::string> recent;
  std::string recordProblem;
  bool recordComplained = false;

  Writer(Sink sink, size_t limit) : console(std::move(sink)), toConsole(limit) {}

  void add(std::string_view message, bool forConsole) {
    Entry entry{std::time(nullptr), std::string(message)};
    std::lock_guard lock(mutex);
    if (forConsole) toConsole.push(entry);
    toRecord.push(std::move(entry));
    // Both threads and the flushing callers wait on this one condition variable, so notify_one
    // could wake a waiter that the change does not concern.
    changed.notify_all();
  }

  void runConsole() {
    for (;;) {
      std::vector<Entry> batch;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return toConsole.hasWork() || stopping; });
        // Work goes before stopping: the loop ends only when nothing waits, so lines queued before
        // the end still get their turn.
        if (!toConsole.hasWork()) break;
        batch = toConsole.take(leftOutLine);
      }
      // Runs without the lock, so a sink that blocks here does not stop add from queueing.
      for (const auto& entry : batch) console(formatLogLine(localTime(entry.when), entry.message));
      std::lock_guard lock(mutex);
      toConsole.writing = false;
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    toConsole.finished = true;
    changed.notify_all();
  }

  void runRecord() {
    for (;;) {
      std::vector<Entry> batch;
      RecordSink recordNow;
      {
        std::unique_lock lock(mutex);
        // Lines written before the record is kept wait for it in the queue.
        changed.wait(lock, [&] { return (record && toRecord.hasWork()) || stopping; });
        // Without a record this is reached only when stopping, and the lines that waited for one
        // are given up.
        if (!record || !toRecord.hasWork()) break;
        batch = toRecord.take(recordLeftOutLine);
        // A copy, because keepRecord may replace record while the batch is written without the
        // lock.
        recordNow = record;
      }
      std::vector<std::string> kept;
      std::optional<std::string> problem;
      for (const auto& entry : batch) {
        // A text from the sink means that the line was not kept, so it stays out of the recent
        // lines.
        if (auto failed = recordNow(entry.when, entry.message))
          problem = std::move(failed);
        else
          kept.push_back(clockText(localTime(entry.when)) + " " + entry.message);
      }
      std::lock_guard lock(mutex);
      noteKept(kept);
      if (problem)
        recordProblem = *problem;
      else if (!kept.empty())
        recordProblem.clear();
      // Only the first failure is announced on the console; later ones show through recordProblem
      // alone. The entry is pushed directly because add would lock the mutex already held here,
      // and would queue the complaint for the failing record as well.
      if (problem && !recordComplained) {
        recordComplained = true;
        toConsole.push({std::time(nullptr), *problem});
      }
      toRecord.writing = false;
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    toRecord.finished = true;
    changed.notify_all();
  }

  // The panel shows what the record holds: lines are added once written.
  void noteKept(std::vector<std::string>& lines) {
    // Adding in batch order at the front leaves the newest line first, so the loop below drops the
    // oldest from the back.
    for (auto& line : lines) recent.push_front(std::move(line));
    while (recent.size() > recentCount) recent.pop_back();
  }

  // Without a record its lane is ignored, or flush would wait for lines that cannot be written
  // yet.
  bool idle() const { return toConsole.idle() && (!record || toRecord.idle()); }
  bool finished() const { return toConsole.finished && toRecord.finished; }
};

Log::Log() : Log(writeToStandardError) {}

// Each thread holds its own share of the Writer, so detaching them is possible: the Writer lives
// until the Log and both threads have let go of it.
Log::Log(Sink sink, size_t capacity) : writer_(std::make_shared<Writer>(std::move(sink), capacity)) {
  std::thread([writer = writer_] { writer->runConsole(); }).detach();
  std::thread([writer = writer_] { writer->runRecord(); }).detach();
}

Log::~Log() {
  std::unique_lock lock(writer_->mutex);
  writer_->stopping = true;
  writer_->changed.notify_all();
  // The wait releases the mutex, which the threads need to empty their queues and set finished. It
  // ends when both have done so, or after endingGrace.
  writer_->changed.wait_for(lock, endingGrace, [this] { return writer_->finished(); });
}

void Log::write(std::string_view message) const { writer_->add(message, true); }

void Log::writeToRecord(std::string_view message) const { writer_->add(message, false); }

void Log::keepRecord(RecordSink record, std::vector<std::string> earlier) const {
  std::lock_guard lock(writer_->mutex);
  writer_->record = std::move(record);
  // These lines are older than those already in recent, so they go to the back; they must come
  // newest first to keep the order.
  for (auto& line : earlier) {
    if (writer_->recent.size() >= recentCount) break;
    writer_->recent.push_back(std::move(line));
  }
  writer_->changed.notify_all();
}

std::vector<std::string> Log::recentRecord() const {
  std::lock_guard lock(writer_->mutex);
  return {writer_->recent.begin(), writer_->recent.end()};
}

std::string Log::recordProblem() const {
  std::lock_guard lock(writer_->mutex);
  return writer_->recordProblem;
}

// Has no time limit: a sink that stays blocked holds the caller here.
void Log::flush() const {
  std::unique_lock lock(writer_->mutex);
  writer_->changed.wait(lock, [this] { return writer_->idle(); });
}

bool Log::flushWithin(std::chrono::milliseconds limit) const {
  std::unique_lock lock(writer_->mutex);
  return writer_->changed.wait_for(lock, limit, [this] { return writer_->idle(); });
}

std::function<void()> Log::flushLater(std::chrono::milliseconds limit) const {
  // Captures the shared Writer and not this, which keeps the mutex and the queues alive after the
  // Log is destroyed. The caller is not told whether the limit ran out.
  return [writer = writer_, limit] {
    std::unique_lock lock(writer->mutex);
    writer->changed.wait_for(lock, limit, [&writer] { return writer->idle(); });
  };
}

}  // namespace lintera
