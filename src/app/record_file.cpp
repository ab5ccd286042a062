/*
 * Appends events to a text file chosen by the event's local date and reads a day's tail back. A
 * new date switches files inside add, with no timer, and the first add also deletes files past
 * their kept days. The members dayName_, file_, size_ and full_ describe one open file and must
 * change together: openDay sets them up, append advances size_, and a failed write drops the
 * handle and the name so that the next add opens again. lastLines uses none of these four; it
 * opens the file for itself.
 */
#include "app/record_file.h"

#include <array>
#include <charconv>

#include "app/folder_listing.h"
#include "core/clock.h"

namespace lintera {
namespace {

constexpr int64_t megabyte = 1024 * 1024;
constexpr int64_t tailBytes = 64 * 1024;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (Howard Hinnant's method).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  // The year is made to start in March, so that a leap day is its last day. 1970-01-01 becomes
  // year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 -
  // 719468 gives 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// The whole text must be digits: from_chars fails on empty text, a sign or a blank, and the end
// check refuses a rest, as in "1x".
std::optional<unsigned> digits(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string sizeText(int64_t bytes) {
  if (bytes % megabyte == 0) return std::to_string(bytes / megabyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

// Line breaks at the end go first so that they leave no blanks; those inside become one space
// apiece, so "a\r\nb\n" is kept as "a", two spaces and "b".
std::string recordLine(std::time_t when, std::string_view message) {
  std::tm t = localTime(when);
  std::array<char, 16> stamp;
  std::snprintf(stamp.data(), stamp.size(), "%02d:%02d:%02d ", t.tm_hour, t.tm_min, t.tm_sec);
  std::string line = stamp.data();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  // One line per event, whatever a receiver put in its text.
  for (char c : message) line += c == '\n' || c == '\r' ? ' ' : c;
  return line + "\n";
}

}  // namespace

std::string recordFileName(const std::tm& day) {
  std::array<char, 32> name;
  std::snprintf(name.data(), name.size(), "%04d-%02d-%02d.txt", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return name.data();
}

// removeOldDays deletes by this answer, so a name outside the exact layout must give none. The
// length is tested first, which keeps the fixed positions inside the text.
std::optional<int64_t> dayOfRecordFile(std::string_view name) {
  if (name.size() != 14 || name[4] != '-' || name[7] != '-' || name.substr(10) != ".txt") return std::nullopt;
  auto year = digits(name.substr(0, 4));
  auto month = digits(name.substr(5, 2));
  auto day = digits(name.substr(8, 2));
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return daysFromCivil(*year, *month, *day);
}

SystemPath recordFolderBeside(const SystemPath& configFile) { return pathIn(folderOf(configFile), "registro"); }

RecordFile::RecordFile(SystemPath folder, RecordLimits limits) : folder_(std::move(folder)), limits_(limits) {}

RecordFile::~RecordFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::optional<std::string> RecordFile::add(std::time_t when, std::string_view message) {
  if (!oldDaysRemoved_) removeOldDays(when);
  std::string name = recordFileName(localTime(when));
  // An empty dayName_ differs from any date's name, so the first event and the one after a failure
  // come through openDay.
  if (name != dayName_ && !openDay(name))
    return "O registro do evento não está sendo gravado: não foi possível abrir " + name +
           " na pasta registro, ao lado do config.json.";
  // A line the full day leaves out is said not kept, so the panel shows only what the file holds.
  auto stopped = [&] {
    return "O registro do evento parou de crescer: " + name + " chegou a " + sizeText(limits_.dayBytes) +
           "; até amanhã as linhas aparecem só no console.";
  };
  if (full_) return stopped();
  std::string line = recordLine(when, message);
  // Room for this closing sentence is counted with the event's line, so that it still fits after
  // the last line taken. With a limit of 1000 bytes, 850 in the file and a closing line of 80, an
  // event line of 70 is written; one of 71 is replaced by the closing line.
  std::string fullLine = recordLine(
      when, "Este arquivo chegou a " + sizeText(limits_.dayBytes) + "; o registro de hoje para aqui.");
  bool reachesTheLimit = size_ + static_cast<int64_t>(line.size() + fullLine.size()) > limits_.dayBytes;
  if (reachesTheLimit) {
    // Set before the write, yet not final if that fails: the next event then goes through openDay,
    // which clears it.
    full_ = true;
    line = fullLine;
  }
  if (!append(line)) {
    // Opened again with the next event: a backup tool's lock or a full disk may pass.
    std::fclose(file_);
    // A null handle keeps openDay and the destructor from closing the file twice; the empty name
    // keeps the next add from reaching append without an open file.
    file_ = nullptr;
    dayName_.clear();
    return "O registro do evento não está sendo gravado: não foi possível escrever em " + name +
           " na pasta registro, ao lado do config.json.";
  }
  if (reachesTheLimit) return stopped();
  return std::nullopt;
}

bool RecordFile::openDay(const std::string& name) {
  if (file_ != nullptr) std::fclose(file_);
  // The name stays empty until the file is open, so a failed opening is tried again with the next
  // event.
  dayName_.clear();
  full_ = false;
  makeFolders(folder_);
  file_ = openFile(pathIn(folder_, name), "ab");
  if (file_ == nullptr) return false;
  // Moving to the end makes ftell give the bytes already there, so what an earlier run wrote that
  // day counts towards the limit.
  std::fseek(file_, 0, SEEK_END);
  size_ = std::ftell(file_);
  if (size_ < 0) size_ = 0;
  dayName_ = name;
  return true;
}

bool RecordFile::append(std::string_view text) {
  bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  // Flushing brings a disk error out with the event that met it, and lets lastLines see the line
  // through its own handle. It stands before the && so that it runs after a short write too.
  written = std::fflush(file_) == 0 && written;
  if (written) size_ += static_cast<int64_t>(text.size());
  return written;
}

void RecordFile::removeOldDays(std::time_t now) {
  oldDaysRemoved_ = true;
  auto today = dayOfRecordFile(recordFileName(localTime(now)));
  if (!today) return;
  // With keptDays at 30, a file 30 days old stays and one of 31 goes; a date in the future gives a
  // negative age and stays.
  for (const auto& name : asciiFileNamesIn(folder_))
    if (auto day = dayOfRecordFile(name); day && *today - *day > limits_.keptDays) removeFile(pathIn(folder_, name));
}

std::vector<std::string> RecordFile::lastLines(std::time_t day, size_t count) const {
  std::vector<std::string> lines;
  std::FILE* in = openFile(pathIn(folder_, recordFileName(localTime(day))), "rb");
  if (in == nullptr) return lines;
  std::fseek(in, 0, SEEK_END);
  long size = std::ftell(in);
  // A file of 70000 bytes is read from 4464. If ftell fails, its -1 leads to 0 here.
  long start = size > tailBytes ? size - tailBytes : 0;
  std::fseek(in, start, SEEK_SET);
  std::string text;
  std::array<char, 4096> chunk;
  // Never more than the tail, whatever the file claims to be (a device in its place reads forever).
  while (text.size() < static_cast<size_t>(tailBytes))
    if (size_t got = std::fread(chunk.data(), 1, chunk.size(), in))
      text.append(chunk.data(), got);
    else
      break;
  std::fclose(in);
  // A tail that starts inside a line drops that piece.
  if (start > 0) text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
  // Walks back from newline to newline, with end just past the line being cut. For "a\nb\n" the
  // first step finds an empty piece after the last newline and skips it, then come "b" and "a".
  // Empty lines do not use up count.
  size_t end = text.size();
  while (end > 0 && lines.size() < count) {
    size_t newline = text.rfind('\n', end - 1);
    size_t begin = newline == std::string::npos ? 0 : newline + 1;
    if (begin < end) lines.push_back(text.substr(begin, end - begin));
    if (newline == std::string::npos) break;
    end = newline;
  }
  return lines;
}

}  // namespace lintera
