// The show's record on disk: one file per day, a size limit per day, old days removed, and a
// folder that cannot be written reported instead of stopping anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/record_file.h"
#include "core/clock.h"
#include "support/test_program.h"

namespace lintera {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Noon of a day in this computer's time zone, plus seconds.
std::time_t localNoon(int year, int month, int day, int seconds = 0) {
  // tm counts years from 1900 and months from 0. The -1 lets mktime work out whether daylight
  // saving applies on that day. Noon leaves room on both sides, so the few seconds the tests add
  // never reach another date.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t) + seconds;
}

std::string contents(const fs::path& path) {
  // Binary mode keeps line endings as they are on disk, so the comparisons and the byte counts see
  // the real file. A file that cannot be opened reads as empty text.
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

SystemPath systemPath(const fs::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return path.string();
#endif
}

TEST(RecordFileNames, DayOfEachName) {
  struct Case {
    std::string name;
    std::optional<int64_t> day;
  };
  // A valid name gives the days since 1970-01-01. For 2000-03-01 that is 30 years of 365 days, 7
  // leap days, then 31 and 29 days: 10950 + 7 + 60 = 11017. Anything but a real month and day in
  // exactly the form YYYY-MM-DD.txt gives no day.
  const std::vector<Case> cases = {
      {"1970-01-01.txt", 0},  {"1970-01-31.txt", 30}, {"2000-03-01.txt", 11017},  {"2026-12-16.txt", 20803},
      {"2026-12-16.log", {}}, {"2026-13-01.txt", {}}, {"2026-12-00.txt", {}},     {"2026-1-16.txt", {}},
      {"26-12-16.txt", {}},   {"abcd-ef-gh.txt", {}}, {"2026-12-16.txt.bak", {}}, {"config.json", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dayOfRecordFile(c.name), c.day);
  }
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 5;
  EXPECT_EQ(recordFileName(t), "2026-01-05.txt");
}

TEST(RecordFile, EachDayHasItsOwnFileWithOneLinePerEvent) {
  TemporaryFolder folder;
  fs::path registro = folder.path() / "registro";
  RecordFile record(systemPath(registro));
  EXPECT_EQ(record.add(localNoon(2026, 12, 16, 0), "Receptor adicionado: Shure 10.0.0.7"), std::nullopt);
  // The line break inside the event must come out as a space, or one event would take two lines
  // and lastLines would count it twice. The 65 seconds after noon give the time 12:01:05.
  EXPECT_EQ(record.add(localNoon(2026, 12, 16, 65), "Receptor sem resposta: Shure 10.0.0.7 (linha 1\nlinha 2)"),
            std::nullopt);
  EXPECT_EQ(record.add(localNoon(2026, 12, 17, 1), "Lintera fechado pelo usuário"), std::nullopt);
  EXPECT_EQ(contents(registro / "2026-12-16.txt"),
            "12:00:00 Receptor adicionado: Shure 10.0.0.7\n"
            "12:01:05 Receptor sem resposta: Shure 10.0.0.7 (linha 1 linha 2)\n");
  EXPECT_EQ(contents(registro / "2026-12-17.txt"), "12:00:01 Lintera fechado pelo usuário\n");

  // A later run appends to the day's file, and reads back its last lines newest first.
  RecordFile again(systemPath(registro));
  EXPECT_EQ(again.add(localNoon(2026, 12, 16, 120), "Busca terminada"), std::nullopt);
  // The day has three lines by now; asking for two leaves out the oldest, from 12:00:00. A day
  // without a file gives an empty list.
  EXPECT_EQ(again.lastLines(localNoon(2026, 12, 16), 2),
            (std::vector<std::string>{"12:02:00 Busca terminada",
                                      "12:01:05 Receptor sem resposta: Shure 10.0.0.7 (linha 1 linha 2)"}));
  EXPECT_EQ(again.lastLines(localNoon(2026, 12, 18), 2), std::vector<std::string>{});
}

TEST(RecordFile, ADayStopsGrowingAtItsLimitWithALastLineThatSaysSo) {
  TemporaryFolder folder;
  fs::path registro = folder.path() / "registro";
  RecordFile record(systemPath(registro), {.dayBytes = 200, .keptDays = 30});
  // Each line left out is said not kept, so that the panel does not show it as kept.
  const std::string stopped =
      "O registro do evento parou de crescer: 2026-12-16.txt chegou a 200 bytes; até amanhã as linhas aparecem só no "
      "console.";
  std::vector<std::optional<std::string>> outcomes;
  // Twenty lines of 18 or 19 bytes would make 370 bytes, so the loop must run into the limit of
  // 200.
  for (int i = 0; i < 20; ++i) outcomes.push_back(record.add(localNoon(2026, 12, 16, i), "evento " + std::to_string(i)));
  auto firstLeftOut = std::find(outcomes.begin(), outcomes.end(), stopped);
  // The first refusal splits the run in two: every add before it succeeds, and every one from
  // there on returns the same message. At least the first event must have been kept.
  ASSERT_NE(firstLeftOut, outcomes.begin());
  EXPECT_TRUE(std::all_of(outcomes.begin(), firstLeftOut, [](const auto& outcome) { return !outcome; }));
  EXPECT_TRUE(std::all_of(firstLeftOut, outcomes.end(), [&](const auto& outcome) { return outcome == stopped; }));
  std::string day = contents(registro / "2026-12-16.txt");
  // The closing line counts towards the limit too, so room for it has to be held back before the
  // last event is accepted.
  EXPECT_LE(day.size(), 200u);
  EXPECT_EQ(day.substr(0, 18), "12:00:00 evento 0\n");
  const std::string last = " Este arquivo chegou a 200 bytes; o registro de hoje para aqui.\n";
  // The sizes are unsigned: with a shorter file the subtraction below would wrap and substr would
  // throw.
  ASSERT_GT(day.size(), last.size());
  EXPECT_EQ(day.substr(day.size() - last.size()), last);
  // find gives the first occurrence, so finding it at the very end proves that the later refused
  // events did not write it again.
  EXPECT_EQ(day.find(last), day.size() - last.size()) << "said once";

  // The next day starts afresh.
  EXPECT_EQ(record.add(localNoon(2026, 12, 17), "evento seguinte"), std::nullopt);
  EXPECT_EQ(contents(registro / "2026-12-17.txt"), "12:00:00 evento seguinte\n");
}

TEST(RecordFile, FilesOlderThanThirtyDaysAreRemovedAtTheFirstEvent) {
  TemporaryFolder folder;
  fs::path registro = folder.path() / "registro";
  // Thirty days before 2026-12-16 is 2026-11-16, which is still kept; 2026-11-15 is one day too
  // old. Files whose names are not a day's record stay whatever date they hold, as
  // 2026-11-01.txt.bak does.
  const std::vector<std::pair<std::string, bool>> files = {
      {"2026-12-15.txt", true},  {"2026-11-16.txt", true}, {"2026-11-15.txt", false},
      {"2025-12-16.txt", false}, {"notas.txt", true},      {"2026-11-01.txt.bak", true},
  };
  for (const auto& [name, kept] : files) testing::writeFile(registro / name, "x\n");
  RecordFile record(systemPath(registro));
  EXPECT_EQ(record.add(localNoon(2026, 12, 16), "Lintera aberto"), std::nullopt);
  for (const auto& [name, kept] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::exists(registro / name), kept);
  }
}

TEST(RecordFile, AFolderThatCannotBeWrittenIsReportedAndTriedAgainLater) {
  TemporaryFolder folder;
  fs::path registro = folder.path() / "registro";
  // A file where the folder should be: no day's file can be made in it (root included).
  testing::writeFile(registro, "não é uma pasta\n");
  RecordFile record(systemPath(registro));
  auto complaint = record.add(localNoon(2026, 12, 16), "Lintera aberto");
  ASSERT_TRUE(complaint.has_value());
  EXPECT_EQ(*complaint,
            "O registro do evento não está sendo gravado: não foi possível abrir 2026-12-16.txt na pasta registro, "
            "ao lado do config.json.");
  // The second event fails as well, so a complaint is given for each event that was not kept.
  EXPECT_TRUE(record.add(localNoon(2026, 12, 16, 1), "Busca terminada").has_value());

  // With the obstacle gone, the same object creates the folder and writes. The two events that
  // failed earlier are not written afterwards: the file holds only the third.
  fs::remove(registro);
  EXPECT_EQ(record.add(localNoon(2026, 12, 16, 2), "Receptor online: Shure 10.0.0.7"), std::nullopt);
  EXPECT_EQ(contents(registro / "2026-12-16.txt"), "12:00:02 Receptor online: Shure 10.0.0.7\n");
}

#ifdef __linux__
TEST(RecordFile, AFullDiskIsReported) {
  TemporaryFolder folder;
  fs::path registro = folder.path() / "registro";
  fs::create_directories(registro);
  // /dev/full opens normally but refuses every write for lack of space. This reaches the failure
  // after opening, which has its own message, and the failure must show within the same add rather
  // than stay in a buffer.
  fs::create_symlink("/dev/full", registro / "2026-12-16.txt");
  RecordFile record(systemPath(registro));
  auto complaint = record.add(localNoon(2026, 12, 16), "Lintera aberto");
  ASSERT_TRUE(complaint.has_value());
  EXPECT_EQ(*complaint,
            "O registro do evento não está sendo gravado: não foi possível escrever em 2026-12-16.txt na pasta "
            "registro, ao lado do config.json.");
}
#endif

}  // namespace
}  // namespace lintera
