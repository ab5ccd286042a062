#pragma once
// The show's record: one text file per day, "registro/AAAA-MM-DD.txt" beside config.json, one
// line per event ("HH:MM:SS message"). Written by the log's writer thread only, never the loop.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"

namespace lintera {

struct RecordLimits {
  int64_t dayBytes = 20 * 1024 * 1024;  // one day's file stops growing here
  int keptDays = 30;                    // files older than this are removed at start
};

// "AAAA-MM-DD.txt" of the day in this computer's time zone.
std::string recordFileName(const std::tm& localDay);
// Days since 1970-01-01 of a record file's name; none for any other name.
std::optional<int64_t> dayOfRecordFile(std::string_view name);
// The record's folder for the configuration file at that path.
SystemPath recordFolderBeside(const SystemPath& configFile);

class RecordFile {
 public:
  explicit RecordFile(SystemPath folder, RecordLimits limits = {});
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends the event to its day's file; gives a sentence for the console when it could not.
  std::optional<std::string> add(std::time_t when, std::string_view message);
  // The last lines of the day's file, newest first.
  std::vector<std::string> lastLines(std::time_t day, size_t count) const;

 private:
  bool openDay(const std::string& name);
  bool append(std::string_view text);
  void removeOldDays(std::time_t now);

  SystemPath folder_;
  RecordLimits limits_;
  bool oldDaysRemoved_ = false;
  std::string dayName_;
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  bool full_ = false;
};

}  // namespace lintera
