/*
 * Records one receiver's exchanges in two forms: a byte ring of the latest lines, and counters
 * with the times and texts of the last notable events. sent and received pass through keep, which
 * appends a packed record that conversation later unpacks; meter traffic touches only the counters
 * and the last report. Whatever is read from the receiver goes through heard, which refreshes the
 * contact times and clears the last failure. Reconnects are counted in a sliding array of
 * five-minute steps.
 */
#include "registry/traffic.h"

#include <cstring>
#include <numeric>

#include "core/clock.h"

namespace lintera {
namespace {

constexpr size_t headerBytes = sizeof(int64_t) + 1 + sizeof(uint16_t);
constexpr int64_t reconnectStepMs = 5 * 60 * 1000;
constexpr std::string_view cutMark = "…";

// The text up to the limit, cut between UTF-8 characters and marked as cut.
std::string_view cutToFit(std::string_view text, size_t limit, bool& cut) {
  cut = text.size() > limit;
  if (!cut) return text;
  // For 321 bytes and a limit of 320 the cut starts at 317, which leaves room for the mark's three
  // bytes, and moves back from there while it would split a character.
  size_t end = limit - cutMark.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

int64_t since(int64_t steadyNow, int64_t steadyThen) { return steadyThen == 0 ? -1 : steadyNow - steadyThen; }

}  // namespace

Traffic::Traffic() : Traffic(Clocks{nowMs, steadyMs}) {}

Traffic::Traffic(Clocks clocks) : clocks_(clocks) {}

void Traffic::sent(std::string_view text) {
  ++counters_.out;
  keep(Direction::out, text);
}

void Traffic::received(std::string_view text) {
  ++counters_.in;
  heard();
  keep(Direction::in, text);
}

void Traffic::meterAsked() {
  ++counters_.out;
  ++counters_.meterQuestions;
}

void Traffic::meterReport(std::string_view text) {
  ++counters_.in;
  ++counters_.meterReports;
  // Must come before the last two lines, which copy the contact times it sets.
  heard();
  meterRefused_ = false;
  bool cut = false;
  lastMeterReport_.assign(cutToFit(text, longestLine, cut));
  if (cut) lastMeterReport_ += cutMark;
  lastMeterWallMs_ = lastHeardWallMs_;
  lastMeterSteadyMs_ = lastHeardSteadyMs_;
}

void Traffic::meterRefused() { meterRefused_ = true; }

void Traffic::refused(std::string_view what) {
  ++counters_.refusals;
  bool cut = false;
  lastRefusal_.assign(cutToFit(what, longestLine, cut));
  if (cut) lastRefusal_ += cutMark;
  lastRefusalWallMs_ = clocks_.wall();
  lastRefusalSteadyMs_ = clocks_.steady();
}

void Traffic::unconfirmed() { ++counters_.unconfirmed; }

void Traffic::lateAnswer() {
  ++counters_.late;
  lastLateSteadyMs_ = clocks_.steady();
}

void Traffic::contactFailed(Failure why) { lastFailure_ = why; }

void Traffic::connectionLost() {
  ++counters_.reconnects;
  int64_t step = clocks_.steady() / reconnectStepMs;
  int64_t moved = step - reconnectStep_;
  if (moved >= int64_t(reconnectSteps_.size())) {
    reconnectSteps_.fill(0);
  } else if (moved > 0) {
    // Counts age towards the front: from step 3 to step 5 moved is 2, so entries 2 to 11 become 0
    // to 9 and the last two restart at zero.
    std::copy(reconnectSteps_.begin() + moved, reconnectSteps_.end(), reconnectSteps_.begin());
    std::fill(reconnectSteps_.end() - moved, reconnectSteps_.end(), 0);
  }
  reconnectStep_ = step;
  // Stops at 65535 rather than wrapping to 0.
  if (reconnectSteps_.back() < UINT16_MAX) ++reconnectSteps_.back();
}

unsigned Traffic::reconnectsInLastHour(int64_t steadyNow) const {
  // Nothing is shifted here; entries that have aged out since the last reconnect are skipped
  // instead. With that reconnect in step 10 and the moment in step 13, the sum starts at entry 3.
  int64_t moved = steadyNow / reconnectStepMs - reconnectStep_;
  if (moved >= int64_t(reconnectSteps_.size())) return 0;
  return std::accumulate(reconnectSteps_.begin() + std::max<int64_t>(moved, 0), reconnectSteps_.end(), 0u);
}

int64_t Traffic::sinceHeardMs(int64_t steadyNow) const { return since(steadyNow, lastHeardSteadyMs_); }
int64_t Traffic::sinceMeterReportMs(int64_t steadyNow) const { return since(steadyNow, lastMeterSteadyMs_); }
int64_t Traffic::sinceRefusalMs(int64_t steadyNow) const { return since(steadyNow, lastRefusalSteadyMs_); }
int64_t Traffic::sinceLateAnswerMs(int64_t steadyNow) const { return since(steadyNow, lastLateSteadyMs_); }

void Traffic::heard() {
  lastHeardWallMs_ = clocks_.wall();
  // Never 0, which stands for "never".
  lastHeardSteadyMs_ = std::max<int64_t>(clocks_.steady(), 1);
  lastFailure_ = Failure::none;
}

void Traffic::keep(Direction direction, std::string_view text) {
  bool cut = false;
  std::string_view kept = cutToFit(text, longestLine, cut);
  size_t length = kept.size() + (cut ? cutMark.size() : 0);
  size_t record = headerBytes + length;
  // The oldest lines make room; the ring's storage is taken once, at its full size.
  if (ring_.capacity() < conversationBytes) ring_.reserve(conversationBytes);
  size_t drop = 0;
  // Drops whole records, so the ring still starts at a header. A record takes at most 11 + 320 =
  // 331 bytes of the 1536, so the loop ends at the latest when the ring is used up, before a
  // length is read past its end.
  while (ring_.size() - drop + record > conversationBytes) {
    uint16_t oldLength;
    std::memcpy(&oldLength, ring_.data() + drop + sizeof(int64_t) + 1, sizeof oldLength);
    drop += headerBytes + oldLength;
  }
  ring_.erase(0, drop);
  char header[headerBytes];
  int64_t at = clocks_.wall();
  auto length16 = static_cast<uint16_t>(length);
  std::memcpy(header, &at, sizeof at);
  header[sizeof at] = static_cast<char>(direction);
  std::memcpy(header + sizeof at + 1, &length16, sizeof length16);
  ring_.append(header, headerBytes);
  ring_.append(kept);
  if (cut) ring_.append(cutMark);
}

std::vector<Traffic::Line> Traffic::conversation() const {
  std::vector<Line> lines;
  for (size_t at = 0; at < ring_.size();) {
    Line line;
    uint16_t length;
    std::memcpy(&line.atMs, ring_.data() + at, sizeof line.atMs);
    line.direction = static_cast<Direction>(ring_[at + sizeof line.atMs]);
    std::memcpy(&length, ring_.data() + at + sizeof line.atMs + 1, sizeof length);
    line.text.assign(ring_, at + headerBytes, length);
    lines.push_back(std::move(line));
    at += headerBytes + length;
  }
  return lines;
}

}  // namespace lintera
