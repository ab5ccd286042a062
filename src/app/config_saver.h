#pragma once
// Configuration saves off the event loop: a thread of their own writes the newest text, so a disk
// that stalls or a file held by a backup tool holds up nothing else, and saves asked for in a burst
// (every receiver restored at start) become one or two writes. A save that fails is tried again
// until one works; the log says once that it failed, and once that it worked again.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/duration.h"
#include "core/error.h"

namespace lintera {

class Log;

struct ConfigSaving {
  // Saves asked for within this span are written once.
  Duration gather = std::chrono::milliseconds(100);
  // A save that failed is tried again after this.
  Duration retry = std::chrono::seconds(2);
};

class ConfigSaver {
 public:
  // Puts the text in the file; an error (a sentence) when the file does not hold it.
  using Write = std::function<Error(const std::string& text)>;

  // shownPath: the file as the log names it.
  ConfigSaver(Write write, std::string shownPath, const Log& log, ConfigSaving timing);
  // Tries once more what is not yet written, then ends.
  ~ConfigSaver();
  ConfigSaver(const ConfigSaver&) = delete;
  ConfigSaver& operator=(const ConfigSaver&) = delete;

  // The text to be in the file; replaces one that waits.
  void save(std::string text);
  // Waits until the newest text asked for has been tried at least once and no write is under way;
  // true when the file holds the last text written.
  bool flush();

 private:
  void run();

  Write write_;
  std::string shownPath_;
  const Log& log_;
  ConfigSaving timing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> waiting_;
  uint64_t asked_ = 0;  // texts asked for so far
  uint64_t tried_ = 0;  // of those, how many the last attempt covered
  bool writing_ = false;
  bool failing_ = false;
  bool hurry_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lintera
