/*
 * Cuts a byte stream into '<...>' frames and a frame into words, and turns words into plain text
 * or integers. Bytes pass one at a time through feed, directly or by way of scan, and the state
 * kept between calls lets a frame span several reads. Once feed reports a frame, takeFrame must be
 * called before the next feed, which clears the stored text. The other functions keep no state.
 */
#include "protocol/shure/framing.h"

#include <limits>

#include "core/text.h"
#include "core/utf8.h"

namespace lintera::shure {
namespace {

bool isBrace(char c) { return c == '{' || c == '}'; }

}  // namespace

FrameStep FrameScanner::feed(char byte) {
  if (finished_) reset();
  if (!inFrame_) {
    if (byte == '<') inFrame_ = true;  // everything else between frames is dropped
    return FrameStep::more;
  }
  // Inside braces '>' belongs to the value: "<A {x>y}>" gives the frame "A {x>y}".
  if (byte == '>' && !inBraces_) {
    finished_ = true;
    std::string_view trimmed = trimSpace(buffer_);
    buffer_ = std::string(trimmed);
    return FrameStep::frame;
  }
  if (byte == '{') inBraces_ = true;  // braces do not nest
  if (byte == '}') inBraces_ = false;
  buffer_ += byte;
  // Tested after the append, so 4096 stored bytes pass and the next one fails. What is left of the
  // oversized frame is then dropped as text between frames, up to the next '<'.
  if (buffer_.size() > maxFrame) {
    finished_ = true;
    buffer_.clear();
    return FrameStep::tooLarge;
  }
  return FrameStep::more;
}

FrameScanner::Scan FrameScanner::scan(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    FrameStep step = feed(bytes[i]);
    if (step != FrameStep::more) return {step, i + 1};
  }
  return {FrameStep::more, bytes.size()};
}

std::string FrameScanner::takeFrame() {
  if (!finished_) return {};
  return std::move(buffer_);
}

void FrameScanner::reset() {
  inFrame_ = false;
  inBraces_ = false;
  finished_ = false;
  buffer_.clear();
}

std::vector<std::string> tokens(std::string_view frame) {
  std::vector<std::string> words;
  std::string word;
  bool inBraces = false;
  for (std::size_t at = 0; at < frame.size();) {
    utf8::Decoded c = utf8::decode(frame, at);
    if (!c.valid) {
      utf8::append(word, utf8::replacement);
    } else if (c.value == ' ' && !inBraces) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is emptied before the next word is
      // collected.
      word.clear();
    } else {
      if (c.value == '{') inBraces = true;
      if (c.value == '}') inBraces = false;
      word.append(frame.substr(at, c.size));
    }
    at += c.size;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string unbrace(std::string_view text) {
  while (!text.empty() && isBrace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBrace(text.back())) text.remove_suffix(1);
  return std::string(trimSpace(text));
}

ParsedInt atoi(std::string_view text) {
  text = trimSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return {0, false};
  // Accumulate the magnitude; 2^63 fits in uint64_t and is the most a negative number may reach.
  constexpr uint64_t limit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    if (c < '0' || c > '9') return {0, false};
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so magnitude never passes 2^63: after 922337203685477580 a digit 8
    // still fits and a 9 overflows. The loop runs on after an overflow because a later non-digit
    // must still give {0, false}.
    if (!overflow && magnitude > (limit - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  constexpr int64_t max = std::numeric_limits<int64_t>::max();
  constexpr int64_t min = std::numeric_limits<int64_t>::min();
  if (negative) {
    if (overflow) return {min, false};
    // 2^63 has no positive int64_t counterpart to negate, so the minimum is returned directly.
    if (magnitude == limit) return {min, true};
    return {-static_cast<int64_t>(magnitude), true};
  }
  if (overflow || magnitude == limit) return {max, false};
  return {static_cast<int64_t>(magnitude), true};
}

}  // namespace lintera::shure
