// Shure command-string framing: FrameScanner, tokens, unbrace, atoi.

#include "protocol/shure/framing.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::shure {
namespace {

// What one readFrame call gives: a frame, or an error text.
struct ReadResult {
  // A frame may itself be empty, so success is told by an empty error and not by a filled frame.
  std::string frame;
  std::string error;
  bool operator==(const ReadResult&) const = default;
};

// Lets gtest print a failed comparison as text. It is found through the argument's namespace, so
// it has to stay beside ReadResult.
std::ostream& operator<<(std::ostream& out, const ReadResult& r) {
  return out << (r.error.empty() ? "frame «" + r.frame + "»" : "error «" + r.error + "»");
}

ReadResult frameOf(std::string text) { return {std::move(text), ""}; }
ReadResult errorOf(std::string text) { return {"", std::move(text)}; }
const ReadResult endOfStream = errorOf("EOF");

// A reader as the connection loop will have one: chunks arrive as the socket
// delivers them, bytes are kept in a buffer between readFrame calls, and every
// readFrame call uses a fresh scanner and consumes exactly the bytes it fed.
class ChunkReader {
 public:
  explicit ChunkReader(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}

  ReadResult readFrame() {
    FrameScanner scanner;
    for (;;) {
      // Refills once the buffer is used up, so bytes left behind a frame come before the next
      // chunk. An empty chunk just goes round the loop again.
      if (buffer_.empty()) {
        // A half-filled scanner is dropped with this return, which is why an unclosed frame at the
        // end gives EOF and nothing else.
        if (chunks_.empty()) return endOfStream;  // the read error, passed up unchanged
        buffer_ = chunks_.front();
        chunks_.pop_front();
        continue;
      }
      FrameScanner::Scan scan = scanner.scan(buffer_);
      // Done before the step is looked at, since bytes are used up whatever the outcome. After a
      // frame the rest stays for the next call; when more is needed the buffer is empty and the
      // next chunk is fetched.
      buffer_.erase(0, scan.used);
      if (scan.step == FrameStep::frame) return frameOf(scanner.takeFrame());
      if (scan.step == FrameStep::tooLarge) return errorOf(std::string(FrameScanner::tooLargeText));
    }
  }

  // readFrame until the first error, which is included.
  std::vector<ReadResult> readAll() {
    std::vector<ReadResult> results;
    // Each frame uses up bytes and an exhausted reader gives EOF, so the loop ends. The body runs
    // before the test, so back() has an element to look at.
    do results.push_back(readFrame());
    while (results.back().error.empty());
    return results;
  }

  const std::string& buffered() const { return buffer_; }

 private:
  std::deque<std::string> chunks_;
  std::string buffer_;
};

// The same stream fed strictly one byte at a time through feed().
std::vector<ReadResult> readBytewise(const std::string& stream) {
  std::vector<ReadResult> results;
  std::size_t at = 0;
  for (;;) {
    // A new scanner for each frame, as in ChunkReader; the position in the stream is what carries
    // over.
    FrameScanner scanner;
    for (;;) {
      if (at == stream.size()) {
        results.push_back(endOfStream);
        return results;
      }
      FrameStep step = scanner.feed(stream[at++]);
      // The break leaves the inner loop alone, so the outer one goes on with the next frame. A
      // failure returns instead, to match readAll, which stops at the first error.
      if (step == FrameStep::frame) {
        results.push_back(frameOf(scanner.takeFrame()));
        break;
      }
      if (step == FrameStep::tooLarge) {
        results.push_back(errorOf(std::string(FrameScanner::tooLargeText)));
        return results;
      }
    }
  }
}

struct StreamCase {
  const char* what;
  std::string stream;
  std::vector<ReadResult> expected;  // endOfStream or the failure last
};

TEST(ShureFrameScanner, CutsStreamsIntoFrames) {
  const std::string a4096(4096, 'a');
  // The limit counts what lies between < and > before trimming: 4094 letters and two spaces make
  // 4096 and pass, 4095 letters make 4097 and fail. For braces, trace {a{b}c>d}: the second {
  // changes nothing, the first } closes the braced part, so the > after c ends the frame and the
  // rest is dropped as noise.
  const StreamCase cases[] = {
      {"stream with noise before and between frames",
       "xx\r\n< REP 1 FREQUENCY 0524125 >\r\n< SAMPLE 1 ALL 102 000 090 >",
       {frameOf("REP 1 FREQUENCY 0524125"), frameOf("SAMPLE 1 ALL 102 000 090"), endOfStream}},
      {"> inside braces does not end the frame",
       "< REP 1 CHAN_NAME {A>B} >",
       {frameOf("REP 1 CHAN_NAME {A>B}"), endOfStream}},
      {"names in braces holding <, > and =",
       "< REP 1 CHAN_NAME {<Vox>=1} >< REP DEVICE_ID {a=b<c>} >",
       {frameOf("REP 1 CHAN_NAME {<Vox>=1}"), frameOf("REP DEVICE_ID {a=b<c>}"), endOfStream}},
      {"a second < inside a frame is stored", "<<x>", {frameOf("<x"), endOfStream}},
      {"empty frame", "< >", {frameOf(""), endOfStream}},
      {"frame without spaces", "<>", {frameOf(""), endOfStream}},
      {"lone > and text outside frames are dropped", ">> } { junk< A >", {frameOf("A"), endOfStream}},
      {"} outside braces is stored and clears nothing", "< a}b>c >", {frameOf("a}b"), endOfStream}},
      {"braces do not nest: the first } ends the braced part", "< {a{b}c>d} >", {frameOf("{a{b}c"), endOfStream}},
      {"unclosed frame at end of stream is dropped", "< REP 1 FREQ", {endOfStream}},
      {"nothing at all", "", {endOfStream}},
      {"ASCII white space trimmed at both ends, kept inside",
       "<\t\r\n\v\f REP  1\tX \r\n>",
       {frameOf("REP  1\tX"), endOfStream}},
      {"Unicode white space trimmed at both ends",
       "<\xC2\xA0\xE3\x80\x80REP 1\xE2\x80\xA8\xC2\x85>",
       {frameOf("REP 1"), endOfStream}},
      {"4096 bytes of content are a frame", "<" + a4096 + ">", {frameOf(a4096), endOfStream}},
      {"4096 bytes counted before trimming",
       "< " + std::string(4094, 'a') + " >",
       {frameOf(std::string(4094, 'a')), endOfStream}},
      {"4097 bytes fail", "<" + a4096 + "a>", {errorOf("quadro grande demais")}},
      {"4097 bytes counting the white space fail",
       "< " + std::string(4095, 'a') + " >",
       {errorOf("quadro grande demais")}},
      {"an unclosed brace fails once it passes 4096 bytes",
       "< REP 1 CHAN_NAME {x > " + a4096 + " > < REP 1 FREQUENCY 1 >",
       {errorOf("quadro grande demais")}},
      {"a good frame before a too large one is still returned",
       "< A >< " + a4096 + " >",
       {frameOf("A"), errorOf("quadro grande demais")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same stream goes through scan() as one chunk and through feed() byte by byte, so the two
    // ways in cannot drift apart unnoticed.
    EXPECT_EQ(ChunkReader({c.stream}).readAll(), c.expected);
    EXPECT_EQ(readBytewise(c.stream), c.expected);
    // Every way of splitting the stream into two chunks gives the same frames.
    if (c.stream.size() < 100) {
      // Both ends are included, so one of the chunks may be empty. Long streams are left out
      // because a 4096-byte one would need thousands of splits, each copying the whole stream.
      for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(ChunkReader({c.stream.substr(0, cut), c.stream.substr(cut)}).readAll(), c.expected);
      }
    }
  }
}

struct ChunkCase {
  const char* what;
  std::vector<std::string> chunks;
  std::vector<ReadResult> expected;
};

TEST(ShureFrameScanner, ReadsChunksAsReceiversSendThem) {
  // In the last row the three bytes E2 80 80 (U+2000) are cut after the second. Neither piece is
  // white space by itself, so trimming has to look at the finished frame and not at single chunks.
  const ChunkCase cases[] = {
      {"several frames in one chunk",
       {"< REP 1 FREQUENCY 0524125 >< REP 1 CHAN_NAME {Vocal 1} >< SAMPLE 1 ALL 102 000 090 >"},
       {frameOf("REP 1 FREQUENCY 0524125"), frameOf("REP 1 CHAN_NAME {Vocal 1}"), frameOf("SAMPLE 1 ALL 102 000 090"),
        endOfStream}},
      {"a frame split across chunks with no line ends",
       {"< REP 1 FREQ", "UENCY 0524", "125 >< REP 2 CHAN_NAME {Ba", "ixo} >"},
       {frameOf("REP 1 FREQUENCY 0524125"), frameOf("REP 2 CHAN_NAME {Baixo}"), endOfStream}},
      {"the split falls inside braces, just before a >",
       {"< REP 1 CHAN_NAME {A", ">B} ", ">"},
       {frameOf("REP 1 CHAN_NAME {A>B}"), endOfStream}},
      {"the split falls between < and the frame",
       {"<", " REP MODEL {SLXD4} >"},
       {frameOf("REP MODEL {SLXD4}"), endOfStream}},
      {"a chunk that ends a frame and starts the next",
       {"< REP 1 GROUP_CHANNEL {--,--} >< REP 1 FRE", "QUENCY 0602125 >"},
       {frameOf("REP 1 GROUP_CHANNEL {--,--}"), frameOf("REP 1 FREQUENCY 0602125"), endOfStream}},
      {"one byte per chunk",
       {"<", " ", "R", "E", "P", " ", "E", "R", "R", " ", ">"},
       {frameOf("REP ERR"), endOfStream}},
      {"a multi-byte white space split across chunks is still trimmed",
       {"< X \xE2\x80", "\x80>"},
       {frameOf("X"), endOfStream}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChunkReader(c.chunks).readAll(), c.expected);
  }
}

// The first call drops the junk and stops right after the >. The line end it leaves is skipped as
// noise by the second call.
TEST(ShureFrameScanner, LeavesBytesItDidNotFeedInTheBuffer) {
  ChunkReader reader({"junk< A >\r\n< B >tail"});
  EXPECT_EQ(reader.readFrame(), frameOf("A"));
  EXPECT_EQ(reader.buffered(), "\r\n< B >tail");
  EXPECT_EQ(reader.readFrame(), frameOf("B"));
  EXPECT_EQ(reader.buffered(), "tail");
}

TEST(ShureFrameScanner, ScanReportsTheBytesItUsed) {
  FrameScanner scanner;
  auto scan = scanner.scan("x< A >< B >");
  EXPECT_EQ(scan.step, FrameStep::frame);
  // The noise byte x counts as used too: one byte plus the five of < A >.
  EXPECT_EQ(scan.used, 6u);
  EXPECT_EQ(scanner.takeFrame(), "A");

  scanner.reset();
  scan = scanner.scan("< B");
  EXPECT_EQ(scan.step, FrameStep::more);
  // All three bytes are taken although no frame is complete. The scanner remembers the open frame,
  // so the next scan needs just the rest and uses two bytes, leaving the text behind the >.
  EXPECT_EQ(scan.used, 3u);
  scan = scanner.scan(" >rest");
  EXPECT_EQ(scan.step, FrameStep::frame);
  EXPECT_EQ(scan.used, 2u);
  EXPECT_EQ(scanner.takeFrame(), "B");
}

// A sender that does not close its frame must not make the scanner store without end. The failure
// comes on the byte that passes the limit, what follows stays unread, and takeFrame gives nothing
// rather than the partial content.
TEST(ShureFrameScanner, FailsOnThe4097thByteWithoutWaitingForTheEnd) {
  FrameScanner scanner;
  std::string stream = "<" + std::string(4097, 'a') + "more bytes>";
  auto scan = scanner.scan(stream);
  EXPECT_EQ(scan.step, FrameStep::tooLarge);
  EXPECT_EQ(scan.used, 4098u);  // the < and 4097 stored bytes, all consumed
  EXPECT_EQ(scanner.takeFrame(), "");
  EXPECT_EQ(FrameScanner::tooLargeText, "quadro grande demais");
}

TEST(ShureFrameScanner, StartsOverAfterAFrameOrAFailure) {
  FrameScanner scanner;
  EXPECT_EQ(scanner.takeFrame(), "");                       // nothing complete yet
  EXPECT_EQ(scanner.scan("< {A >").step, FrameStep::more);  // in a frame, in braces
  scanner.reset();  // a new readFrame call starts outside a frame and outside braces
  // Shows that reset cleared the open brace: the B> is now noise outside a frame. Had the brace
  // stayed open, no } in this text would close it, and the step would be more.
  EXPECT_EQ(scanner.scan("B> < C >").step, FrameStep::frame);
  EXPECT_EQ(scanner.takeFrame(), "C");
  // Feeding after a frame starts a new one by itself.
  EXPECT_EQ(scanner.scan("<{D>}>").step, FrameStep::frame);
  EXPECT_EQ(scanner.takeFrame(), "{D>}");
  // A failure clears the state as well: the scan that follows finds E with no reset in between.
  EXPECT_EQ(scanner.scan("<" + std::string(4097, 'x')).step, FrameStep::tooLarge);
  EXPECT_EQ(scanner.scan("< E >").step, FrameStep::frame);
  EXPECT_EQ(scanner.takeFrame(), "E");
}

struct TextCase {
  const char* what;
  std::string text;
  std::string expected;
};

struct TokensCase {
  const char* what;
  std::string frame;
  std::vector<std::string> expected;
};

TEST(ShureTokens, SplitsFramesIntoWords) {
  // The UTF-8 bytes of U+FFFD, the replacement character expected for each byte that cannot be
  // decoded.
  const std::string fffd = "\xEF\xBF\xBD";
  // Just the plain space splits words, and not inside braces, which stay part of the word. Bad
  // UTF-8 is replaced byte by byte, not once per sequence: E2 80 before a space gives two
  // replacements, and the space still splits. Some literals are written in two pieces because a
  // hex escape would otherwise swallow the b after it as another digit.
  const TokensCase cases[] = {
      {"empty", "", {}},
      {"spaces only", "    ", {}},
      {"runs of spaces", "  REP   1  ", {"REP", "1"}},
      {"braced value is one word", "REP 1 CHAN_NAME {Vocal 1   }", {"REP", "1", "CHAN_NAME", "{Vocal 1   }"}},
      {"braces inside a word", "x{a b}y z", {"x{a b}y", "z"}},
      {"} outside braces", "a{b}c d}e f", {"a{b}c", "d}e", "f"}},
      {"braces do not nest", "{a {b} c}", {"{a {b}", "c}"}},
      {"unclosed brace runs to the end", "REP 1 CHAN_NAME {a b", {"REP", "1", "CHAN_NAME", "{a b"}},
      {"names holding <, > and =", "REP 1 CHAN_NAME {A<B> = C}", {"REP", "1", "CHAN_NAME", "{A<B> = C}"}},
      {"tabs are ordinary characters", "a\tb c", {"a\tb", "c"}},
      {"U+00A0 is an ordinary character",
       "a\xC2\xA0"
       "b c",
       {"a\xC2\xA0"
        "b",
        "c"}},
      {"group and channel", "REP 1 GROUP_CHANNEL {--,--}", {"REP", "1", "GROUP_CHANNEL", "{--,--}"}},
      {"RSSI with antenna index", "REP 1 RSSI 1 083", {"REP", "1", "RSSI", "1", "083"}},
      {"valid UTF-8 unchanged",
       "REP 1 CHAN_NAME {Ação 1} \xF0\x9F\x8E\xA4",
       {"REP", "1", "CHAN_NAME", "{Ação 1}", "\xF0\x9F\x8E\xA4"}},
      {"a valid U+FFFD is unchanged", "a" + fffd, {"a" + fffd}},
      {"one undecodable byte",
       "a\xFF"
       "b",
       {"a" + fffd + "b"}},
      {"lone continuation bytes", "\x80\xBF", {fffd + fffd}},
      {"truncated sequence: each byte replaced", "\xE2\x80 x", {fffd + fffd, "x"}},
      {"truncated 4-byte sequence at the end", "x\xF0\x9F\x8E", {"x" + fffd + fffd + fffd}},
      {"overlong form", "\xC0\xAF", {fffd + fffd}},
      {"overlong 3-byte form", "\xE0\x80\xAF", {fffd + fffd + fffd}},
      {"surrogate", "\xED\xA0\x80", {fffd + fffd + fffd}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {fffd + fffd + fffd + fffd}},
      {"bytes F5 to FF", "\xF5 \xFE", {fffd, fffd}},
      {"undecodable bytes inside braces", "{a \xFF}", {"{a " + fffd + "}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tokens(c.frame), c.expected);
  }
}

TEST(ShureUnbrace, StripsBracesThenWhiteSpace) {
  // The order matters: braces go first, so in " {x} " the outer spaces shield them and they
  // remain, while the padding inside {Vocal 1     } is trimmed afterwards. Braces are taken off
  // both ends in any number and direction without being paired, so {a}b{c} loses its first and
  // last and keeps the inner two.
  const TextCase cases[] = {
      {"padded name", "{Vocal 1     }", "Vocal 1"},
      {"double braces", "{{x}}", "x"},
      {"empty braces", "{}", ""},
      {"leading space stops the brace removal", " {x} ", "{x}"},
      {"no braces", "SLXD4", "SLXD4"},
      {"braces inside stay", "{a}b{c}", "a}b{c"},
      {"reversed braces are stripped too", "}x{", "x"},
      {"only braces", "{{}}", ""},
      {"white space only", " \t ", ""},
      {"empty", "", ""},
      {"group and channel", "{--,--}", "--,--"},
      {"<, > and = kept", "{A<B>=C}", "A<B>=C"},
      {"Unicode white space inside braces", "{\xC2\xA0x\xE3\x80\x80}", "x"},
      {"model padded to 32", "{ULXD4Q                          }", "ULXD4Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unbrace(c.text), c.expected);
  }
}

struct AtoiCase {
  std::string text;
  // Also set when ok is false: the nearest limit on overflow, 0 for text that is not a number. A
  // caller that must tell a real 0 from bad text has to look at ok.
  int64_t value;
  bool ok;
};

TEST(ShureAtoi, ReadsDecimalIntegers) {
  constexpr int64_t max = std::numeric_limits<int64_t>::max();
  constexpr int64_t min = std::numeric_limits<int64_t>::min();
  // White space around the number is trimmed, one sign is allowed, and leading zeros neither mean
  // octal nor count towards overflow, so 083 is 83. Going one past a limit clamps to it with ok
  // false. Malformed text outranks overflow: 99999999999999999999x gives 0 and not the maximum, so
  // clamping has to wait until the whole text is seen to be digits.
  const AtoiCase cases[] = {
      {" 0524125 ", 524125, true},
      {"01000", 1000, true},
      {"+7", 7, true},
      {"-3", -3, true},
      {"0", 0, true},
      {"-0", 0, true},
      {"083", 83, true},
      {"65535", 65535, true},
      {"\t083\r\n", 83, true},
      {"\xC2\xA0"
       "7\xE3\x80\x80",
       7, true},
      {"9223372036854775807", max, true},
      {"-9223372036854775808", min, true},
      {"+0009223372036854775807", max, true},
      {"9223372036854775808", max, false},
      {"-9223372036854775809", min, false},
      {"99999999999999999999999", max, false},
      {"-99999999999999999999999", min, false},
      {"4 2", 0, false},
      {"0x10", 0, false},
      {"12a", 0, false},
      {"{5}", 0, false},
      {"", 0, false},
      {"   ", 0, false},
      {"+", 0, false},
      {"-", 0, false},
      {"--1", 0, false},
      {"+-1", 0, false},
      {"1_000", 0, false},
      {"1.5", 0, false},
      {"1e3", 0, false},
      {"ERR", 0, false},
      {"\xEF\xBC\x91", 0, false},  // fullwidth digit one
      {"99999999999999999999x", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("atoi «" + c.text + "»");
    ParsedInt parsed = atoi(c.text);
    EXPECT_EQ(parsed.value, c.value);
    EXPECT_EQ(parsed.ok, c.ok);
  }
}

}  // namespace
}  // namespace lintera::shure
