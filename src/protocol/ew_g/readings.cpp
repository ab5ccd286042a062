/*
 * Turns one split record into a typed reading, and puts the receiver's percentages on dB scales.
 * The dispatcher rules out error lines and query echoes first, then picks a reader by keyword and
 * hands it the parameters as views into the record's text. A malformed value yields no reading
 * instead of a partly filled one, except that a bad bank or channel leaves just that field unset.
 * The scale and text functions keep no state and work on values already read.
 */
#include "protocol/ew_g/readings.h"

#include <array>
#include <utility>

namespace lintera::ewg {
namespace {

using Parameters = std::vector<std::string_view>;

// A missing, non-numeric or out-of-range value all give none, so callers need no size check of
// their own. The lower bound matters because wholeNumber accepts a minus sign.
std::optional<int> percentAt(const Parameters& values, size_t index) {
  if (index >= values.size()) return std::nullopt;
  auto percent = wholeNumber(values[index]);
  if (!percent || *percent < 0 || *percent > 100) return std::nullopt;
  return percent;
}

std::optional<Reading> readFrequency(const Parameters& values) {
  if (values.empty()) return std::nullopt;
  auto kHz = wholeNumber(values[0]);
  if (!kHz || *kHz <= 0) return std::nullopt;
  FrequencyReading reading{*kHz, std::nullopt, std::nullopt};
  // Bank and channel are taken only as a pair: with two values both stay unset, and the frequency
  // still counts.
  if (values.size() >= 3) {
    reading.bank = wholeNumber(values[1]);
    reading.chan = wholeNumber(values[2]);
  }
  return reading;
}

std::optional<Reading> readRf(const Parameters& values) {
  auto percent = percentAt(values, 0);
  if (!percent) return std::nullopt;
  return RfReading{*percent, values.size() >= 3 && values[2] == "1"};
}

std::optional<Reading> readBattery(const Parameters& values) {
  if (values.size() != 1) return std::nullopt;
  // Tested before the number: percentAt would reject "?" and the news that no transmitter is on
  // would be lost as a malformed record.
  if (values[0] == "?") return BatteryReading{std::nullopt};
  auto percent = percentAt(values, 0);
  if (!percent) return std::nullopt;
  return BatteryReading{percent};
}

// Never fails: a bare `Msg` gives an empty list, which is itself a reading.
std::optional<Reading> readWarnings(const Parameters& values) {
  WarningsReading reading;
  for (auto value : values)
    if (value != "OK") reading.warnings.emplace_back(value);
  return reading;
}

std::optional<Reading> readLimits(const Parameters& values) {
  // Zero is a multiple of three, so the empty case needs its own test.
  if (values.empty() || values.size() % 3 != 0) return std::nullopt;
  LimitsReading reading;
  for (size_t at = 0; at < values.size(); at += 3) {
    auto low = wholeNumber(values[at]);
    auto high = wholeNumber(values[at + 1]);
    auto step = wholeNumber(values[at + 2]);
    // One bad triple rejects the whole record, bands already read included.
    if (!low || !high || !step || *low <= 0 || *high < *low || *step <= 0) return std::nullopt;
    reading.bands.push_back({*low, *high, *step});
  }
  return reading;
}

}  // namespace

std::optional<Reading> readRecord(const Record& record) {
  if (auto error = readError(record)) return *error;
  // A keyword alone is the echo of a query, never a value (not even an empty name).
  if (record.rest.empty() && record.keyword != "Msg") return std::nullopt;
  Parameters values = parameters(record.rest);
  const auto& keyword = record.keyword;
  // Takes the raw rest, not the split values, so spaces inside a name survive.
  if (keyword == "Name") return NameReading{std::string(record.rest)};
  if (keyword == "Frequency") return readFrequency(values);
  if (keyword == "RF") return readRf(values);
  if (keyword == "AF") {
    auto percent = percentAt(values, 0);
    if (!percent) return std::nullopt;
    return AfReading{*percent};
  }
  if (keyword == "Bat") return readBattery(values);
  if (keyword == "Msg") return readWarnings(values);
  if (keyword == "Config") {
    auto count = values.size() == 1 ? wholeNumber(values[0]) : std::nullopt;
    if (!count || *count < 0) return std::nullopt;
    return ConfigReading{*count};
  }
  if (keyword == "RfConfig") return readLimits(values);
  return std::nullopt;
}

double audioDbfs(int percent) {
  static constexpr std::array<std::pair<int, double>, 6> points{
      {{5, -50}, {10, -40}, {15, -30}, {25, -20}, {45, -10}, {85, 0}}};
  if (percent <= points.front().first) return points.front().second;
  if (percent >= points.back().first) return points.back().second;
  for (size_t i = 1; i < points.size(); ++i) {
    // The first point not below the percent closes the segment: 35 lies between 25 and 45, so -20
    // + 10 * 10 / 20 = -15 dB.
    auto [high, highDb] = points[i];
    if (percent > high) continue;
    auto [low, lowDb] = points[i - 1];
    return lowDb + (highDb - lowDb) * double(percent - low) / double(high - low);
  }
  return points.back().second;
}

double rfDbm(int percent) {
  constexpr double fullScaleDbMicrovolt = 40;
  constexpr double dbMicrovoltAtZeroDbm = 107;
  // 50 % gives 20 - 107 = -87 dBm.
  return double(percent) * fullScaleDbMicrovolt / 100 - dbMicrovoltAtZeroDbm;
}

std::string bankChannelText(const FrequencyReading& reading) {
  constexpr int firstUserBank = 21;
  constexpr int lastUserBank = 26;
  if (!reading.bank || !reading.chan || *reading.bank <= 0 || *reading.chan <= 0) return "";
  int bank = *reading.bank;
  // Banks 21 to 26 show as U1 to U6.
  std::string bankText = bank >= firstUserBank && bank <= lastUserBank ? "U" + std::to_string(bank - 20)
                                                                       : std::to_string(bank);
  std::string chanText = std::to_string(*reading.chan);
  if (chanText.size() < 2) chanText.insert(0, "0");
  return bankText + "," + chanText;
}

}  // namespace lintera::ewg
