#pragma once
// Shure command-string framing without I/O: cutting the byte
// stream into frames, a frame into words, and the two small conversions that the
// reply handling uses on those words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::shure {

// The byte-at-a-time state machine of readFrame. A reader makes one per
// readFrame call (or calls reset), then takes its buffered bytes one by one:
//
//   FrameScanner scanner;
//   for (;;) {
//     if (buffer is empty) read more, or return the read error unchanged;
//     auto step = scanner.feed(next byte); consume that byte;
//     if (step == FrameStep::frame) return scanner.takeFrame();
//     if (step == FrameStep::tooLarge) return FrameScanner::tooLargeText;
//   }
//
// or hands whole buffers to scan() and consumes what it used. A fed byte is
// consumed whatever the outcome; bytes not fed stay for the next call.
enum class FrameStep {
  more,      // the frame is not complete yet: feed the next byte
  frame,     // a frame is complete: takeFrame() gives it, trimmed
  tooLarge,  // the frame grew past maxFrame bytes: fail with tooLargeText
};

class FrameScanner {
 public:
  // Stored bytes allowed in one frame, before trimming.
  static constexpr std::size_t maxFrame = 4096;
  static constexpr std::string_view tooLargeText = "quadro grande demais";

  FrameStep feed(char byte);

  struct Scan {
    FrameStep step;
    std::size_t used;  // bytes of the input taken, the last of them the one that decided
  };
  // Feeds bytes from the front until a frame is complete or too large, or the input is used up.
  Scan scan(std::string_view bytes);

  // The trimmed frame after feed gave FrameStep::frame (empty otherwise); moves it out.
  std::string takeFrame();

  // Back to "outside a frame, outside braces, nothing stored". A feed after a
  // frame or a failure does this by itself, so a scanner may also be re-used.
  void reset();

 private:
  bool inFrame_ = false;
  bool inBraces_ = false;
  bool finished_ = false;
  std::string buffer_;
};

// The words of a frame: split at spaces outside braces; a braced value is one
// word and keeps its braces. Undecodable UTF-8 bytes become U+FFFD, one each.
std::vector<std::string> tokens(std::string_view frame);

// Braces removed from both ends (any number), then white space.
std::string unbrace(std::string_view text);

struct ParsedInt {
  int64_t value;
  bool ok;
};
// A decimal integer with optional sign, white space around it allowed. Not a
// number: {0, false}; a number outside 64 bits: {nearest limit, false}.
ParsedInt atoi(std::string_view text);

}  // namespace lintera::shure
