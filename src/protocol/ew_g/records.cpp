/*
 * Splits incoming datagrams into keyword and parameters, recognises the receiver's numbered
 * errors, and builds the records sent to it. Records and parameters are views into the caller's
 * datagram, so that buffer must outlive them; only an error's text is copied. Outgoing records all
 * pass through one builder, which adds the closing CR.
 */
#include "protocol/ew_g/records.h"

#include <algorithm>
#include <charconv>

namespace lintera::ewg {
namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<Record> splitRecords(std::string_view datagram) {
  std::vector<Record> records;
  while (!datagram.empty()) {
    size_t end = 0;
    while (end < datagram.size() && !isLineEnd(datagram[end])) ++end;
    std::string_view line = trimmedSpaces(datagram.substr(0, end));
    // Drops one line end only; the LF of a CR LF pair then makes an empty line, skipped below. A
    // last line without a line end still counts as a record, and there is nothing past it to
    // remove.
    datagram.remove_prefix(end < datagram.size() ? end + 1 : end);
    if (line.empty()) continue;
    size_t space = line.find(' ');
    std::string_view keyword = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view{} : trimmedSpaces(line.substr(space));
    records.push_back({keyword, rest});
  }
  return records;
}

bool isCyclic(std::string_view datagram) {
  auto records = splitRecords(datagram);
  return !records.empty() && records.front().keyword == "RF1";
}

std::vector<std::string_view> parameters(std::string_view rest) {
  std::vector<std::string_view> found;
  while (!rest.empty()) {
    size_t space = rest.find(' ');
    std::string_view piece = rest.substr(0, space);
    if (!piece.empty()) found.push_back(piece);
    // Needed before the step below: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return found;
}

std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters such as "12a"; empty text and values too large for
  // an int come back as errors. A leading minus is accepted.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ReceiverError> readError(const Record& record) {
  if (!record.keyword.ends_with(':')) return std::nullopt;
  auto code = wholeNumber(record.keyword.substr(0, record.keyword.size() - 1));
  // "1010:" reads as code 1010; a number below 1000 before the colon is not taken as an error.
  if (!code || *code < 1000) return std::nullopt;
  return ReceiverError{*code, std::string(record.rest)};
}

std::string reasonOf(const ReceiverError& error) {
  const char* reason = nullptr;
  switch (error.code) {
    case 1000:
      reason = "o receptor não conhece o comando";
      break;
    case 1010:
      reason = "o receptor não aceitou o valor";
      break;
    case 1020:
      reason = "o valor está fora da faixa do receptor";
      break;
    case 1030:
      reason = "o receptor não aceita um valor relativo";
      break;
    case 1040:
      reason = "o número de parâmetros está errado";
      break;
    case 1050:
      reason = "o comando chegou sem o fim de linha";
      break;
    default:
      break;
  }
  // Code and text as received, or the code alone when no text came, so an unlisted code still
  // reaches the user.
  std::string own = std::to_string(error.code) + (error.text.empty() ? "" : ": " + error.text);
  if (reason == nullptr) return "o receptor respondeu com o erro " + own;
  return std::string(reason) + " (" + own + ")";
}

std::string commandRecord(std::string_view keyword, std::string_view parameters) {
  std::string record(keyword);
  if (!parameters.empty()) (record += ' ') += parameters;
  return record + '\r';
}

std::string pushRecord(std::chrono::seconds lifetime, std::chrono::milliseconds cycle) {
  constexpr int64_t longestLifetime = 300;
  constexpr int64_t cycleStep = 100;
  constexpr int64_t longestCycle = 60000;
  constexpr int configOnChange = 1;
  int64_t seconds = std::clamp<int64_t>(lifetime.count(), 1, longestLifetime);
  // Rounds down to a whole step before clamping: 250 ms becomes 200, while 50 ms becomes 0 and is
  // raised to 100. Both limits are multiples of the step, so the result stays one.
  int64_t milliseconds = std::clamp<int64_t>(cycle.count() / cycleStep * cycleStep, cycleStep, longestCycle);
  return commandRecord(
      "Push", std::to_string(seconds) + " " + std::to_string(milliseconds) + " " + std::to_string(configOnChange));
}

// Written out by hand because pushRecord raises a zero lifetime to 1 and a zero cycle to 100.
std::string configurationRequest() { return commandRecord("Push", "0 0 1"); }

}  // namespace lintera::ewg
