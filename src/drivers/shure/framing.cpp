/*
 * Cuts a byte stream into frames written between '<' and '>' and takes their text apart into
 * words, values and numbers. FrameScanner keeps its state between calls, so a frame may arrive in
 * pieces. Once a frame is reported, its text has to be taken before the next byte is fed, because
 * that byte resets the scanner. The free functions hold no state and work on the text they are
 * given.
 */
#include "drivers/shure/framing.h"

#include <array>
#include <limits>

#include "drivers/shure/utf8.h"

namespace lintera::shure {
namespace {

// The UTF-8 forms of the white-space characters other than ASCII.
constexpr std::array<std::string_view, 19> wideSpaces = {
    // U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Bytes of the white-space character that text starts with (front) or ends with (!front), or 0.
std::size_t spaceAt(std::string_view text, bool front) {
  if (text.empty()) return 0;
  if (isAsciiSpace(front ? text.front() : text.back())) return 1;
  auto matches = [&](std::string_view space) {
    return front ? text.starts_with(space) : text.ends_with(space);
  };
  for (auto space : wideSpaces)
    if (matches(space)) return space.size();
  return 0;
}

bool isBrace(char c) { return c == '{' || c == '}'; }

}  // namespace

// A '>' inside braces is text, so an unclosed '{' runs on until the size limit ends the frame.
// After tooLarge the scanner is outside a frame again and drops the rest of the oversized one up
// to the next '<'.
FrameStep FrameScanner::feed(char byte) {
  if (finished_) reset();
  if (!inFrame_) {
    if (byte == '<') inFrame_ = true;  // everything else between frames is dropped
    return FrameStep::more;
  }
  if (byte == '>' && !inBraces_) {
    finished_ = true;
    std::string_view trimmed = trimSpace(buffer_);
    buffer_ = std::string(trimmed);
    return FrameStep::frame;
  }
  if (byte == '{') inBraces_ = true;  // braces do not nest
  if (byte == '}') inBraces_ = false;
  buffer_ += byte;
  if (buffer_.size() > maxFrame) {
    finished_ = true;
    buffer_.clear();
    return FrameStep::tooLarge;
  }
  return FrameStep::more;
}

// Stops right after the first finished or oversized frame; the caller passes the bytes from the
// returned count onwards again to get the next one.
FrameScanner::Scan FrameScanner::scan(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    FrameStep step = feed(bytes[i]);
    if (step != FrameStep::more) return {step, i + 1};
  }
  return {FrameStep::more, bytes.size()};
}

// Moves the text out, so call it once per frame; after tooLarge it gives an empty string.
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

// The result is a view into the caller's text and must not outlive it.
std::string_view trimSpace(std::string_view text) {
  while (std::size_t n = spaceAt(text, true)) text.remove_prefix(n);
  while (std::size_t n = spaceAt(text, false)) text.remove_suffix(n);
  return text;
}

// Braces stay in the words and protect spaces: «REP 1 CHAN_NAME {Lead Vox}» gives four words, the
// last «{Lead Vox}».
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
      // A moved-from string has unspecified content, so it is cleared before reuse.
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

// Braces go first, then the padding they enclosed: «{SLXD1+    }» becomes «SLXD1+».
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
  // The loop goes on after an overflow because a later non-digit must still turn the result into 0
  // instead of the clamped limit.
  for (char c : text) {
    if (c < '0' || c > '9') return {0, false};
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so magnitude never exceeds 2^63: after 922337203685477580 a digit
    // 8 still fits, a 9 overflows.
    if (!overflow && magnitude > (limit - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  constexpr int64_t max = std::numeric_limits<int64_t>::max();
  constexpr int64_t min = std::numeric_limits<int64_t>::min();
  if (negative) {
    if (overflow) return {min, false};
    // 2^63 has no positive int64_t, so negating it below would not work; it is returned directly.
    if (magnitude == limit) return {min, true};
    return {-static_cast<int64_t>(magnitude), true};
  }
  if (overflow || magnitude == limit) return {max, false};
  return {static_cast<int64_t>(magnitude), true};
}

}  // namespace lintera::shure
