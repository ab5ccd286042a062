// White space as users paste it and receivers pad it.

#include "core/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera {
namespace {

struct TextCase {
  const char* what;
  std::string text;
  std::string expected;
};

TEST(TrimSpace, RemovesAsciiAndUnicodeWhiteSpaceAtBothEnds) {
  // The last rows guard whole-character trimming. \xA0 and \x85 are the second bytes of U+00A0 and
  // U+0085, and on their own they must stay. In " \xFF x \xC2 " the outer spaces go, then \xFF and
  // the unfinished \xC2 stop the trim from either side.
  const TextCase cases[] = {
      {"nothing", "", ""},
      {"ASCII only", " \t\r\n\v\f", ""},
      {"ASCII around", " \t x y \r\n", "x y"},
      {"U+0085", "\xC2\x85x\xC2\x85", "x"},
      {"U+00A0", "\xC2\xA0x\xC2\xA0", "x"},
      {"U+1680", "\xE1\x9A\x80x\xE1\x9A\x80", "x"},
      {"U+2000", "\xE2\x80\x80x\xE2\x80\x80", "x"},
      {"U+2005", "\xE2\x80\x85x\xE2\x80\x85", "x"},
      {"U+200A", "\xE2\x80\x8Ax\xE2\x80\x8A", "x"},
      {"U+2028", "\xE2\x80\xA8x\xE2\x80\xA8", "x"},
      {"U+2029", "\xE2\x80\xA9x\xE2\x80\xA9", "x"},
      {"U+202F", "\xE2\x80\xAFx\xE2\x80\xAF", "x"},
      {"U+205F", "\xE2\x81\x9Fx\xE2\x81\x9F", "x"},
      {"U+3000", "\xE3\x80\x80x\xE3\x80\x80", "x"},
      {"mixed runs", " \xC2\xA0\t\xE3\x80\x80x\xE2\x80\xA8 \xC2\x85", "x"},
      {"white space inside stays", "\xC2\xA0x\xC2\xA0y\xC2\xA0", "x\xC2\xA0y"},
      {"U+200B is not white space", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
      {"U+FEFF is not white space", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"U+001F is not white space", "\x1Fx", "\x1Fx"},
      {"a stray continuation byte is not white space", "\xA0x\x85", "\xA0x\x85"},
      {"an undecodable byte stops the trim", " \xFF x \xC2 ", "\xFF x \xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(trimSpace(c.text), c.expected);
  }
}

// Folding must be limited to A-Z and a-z. '@' and '`' differ by 0x20, just as 'A' and 'a' do, and
// so do the second bytes of the two accented letters. Ignoring that bit without checking for a
// letter would make those rows equal.
TEST(EqualIgnoringCase, OnlyAsciiLettersFold) {
  struct Case {
    const char* what;
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"same", "localhost", "localhost", true},
      {"ASCII case", "Content-Length", "content-LENGTH", true},
      {"both empty", "", "", true},
      {"one longer", "100-continue", "100-continue ", false},
      {"a prefix", "_ssc._udp.local", "_ssc._udp.local.", false},
      {"the letters' neighbours (@ [ ` {) stay apart", "@[`{", "`{@[", false},
      {"non-ASCII letters do not fold", "\xC3\x89", "\xC3\xA9", false},
      {"bytes above 0x7F match only themselves", "x\xC9", "X\xC9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(equalIgnoringCase(c.a, c.b), c.equal);
    // Asked the other way round as well, so a prefix is refused whether it is the first or the
    // second argument.
    EXPECT_EQ(equalIgnoringCase(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace lintera
