// The console line of an applied change: the receiver by its label, the name quoted so that
// nothing in it hides.

#include <gtest/gtest.h>

#include "http/apply.h"

namespace lintera {
namespace {

TEST(ApplyLog, NameQuotingShowsEveryHiddenCharacter) {
  struct Case {
    std::string what;
    std::string name;
    std::string quoted;
  };
  // Literals are split after a hex escape because C++ takes every hex digit that follows \x:
  // "\x85b" would be read as one escape. The NUL case passes a length of 3, since the string would
  // otherwise end at the NUL.
  const std::vector<Case> cases = {
      {"plain", "Vocal 1", R"("Vocal 1")"},
      {"Portuguese letters stay", "Ação Ç ã é", R"("Ação Ç ã é")"},
      {"other scripts stay", "Голос 名前 🎤", R"("Голос 名前 🎤")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"named controls", "a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"other ASCII controls", std::string("a\x01") + "b\x7F", R"("a\x01b\x7f")"},
      {"NUL", std::string("a\0b", 3), R"("a\x00b")"},
      {"C1 control",
       "a\xC2\x85"
       "b",
       R"("a\u0085b")"},
      {"no-break space",
       "a\xC2\xA0"
       "b",
       R"("a\u00a0b")"},
      {"soft hyphen",
       "a\xC2\xAD"
       "b",
       R"("a\u00adb")"},
      {"zero-width space",
       "a\xE2\x80\x8B"
       "b",
       R"("a\u200bb")"},
      {"zero-width joiner",
       "a\xE2\x80\x8D"
       "b",
       R"("a\u200db")"},
      {"right-to-left override",
       "a\xE2\x80\xAE"
       "b",
       R"("a\u202eb")"},
      {"right-to-left isolate",
       "a\xE2\x81\xA7"
       "b",
       R"("a\u2067b")"},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       R"("a\u2028b")"},
      {"ideographic space",
       "a\xE3\x80\x80"
       "b",
       R"("a\u3000b")"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a",
       R"("\ufeffa")"},
      {"private use", "a\xEE\x80\x80", R"("a\ue000")"},
      {"noncharacter", "a\xEF\xBF\xBF", R"("a\uffff")"},
      {"tag character", "a\xF3\xA0\x80\x81", R"("a\U000e0001")"},
      {"invalid byte",
       "a\xFF"
       "b",
       R"("a\xffb")"},
      {"sequence cut short", "a\xE2\x80", R"("a\xe2\x80")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    result outcome{{"10.0.0.1:2202", 1, 578350, c.name}, true, ""};
    EXPECT_EQ(describeOutcome(outcome, "Shure 10.0.0.1:2202"),
              "Enviado   Shure 10.0.0.1:2202 canal 1: 578.350 MHz " + c.quoted + ", confirmado pelo receptor");
  }
}

// The outcome's flag and text pick the ending: true with no text is confirmed, true with text
// becomes an "aviso", and false starts with "Recusado" and ends with the text.
TEST(ApplyLog, TheLineSaysWhatWasAskedForAndNothingElse) {
  // The label has quotes of its own, which must come through unescaped: only the channel name is
  // quoted.
  const std::string receiver = "Shure ULXD4Q \"Palco A\" 192.168.1.57:2202";
  struct Case {
    std::string what;
    result outcome;
    std::string line;
  };
  // A frequency of 0 or an empty name was not asked for and leaves no trace. "Enviado" is followed
  // by three spaces and "Recusado" by two, so the receiver starts at the same column in both.
  const std::vector<Case> cases = {
      {"frequency and name",
       {{"192.168.1.57:2202", 2, 578350, "Voz"}, true, ""},
       "Enviado   " + receiver + " canal 2: 578.350 MHz \"Voz\", confirmado pelo receptor"},
      {"name only: no frequency",
       {{"192.168.1.57:2202", 1, 0, "VOX"}, true, ""},
       "Enviado   " + receiver + " canal 1: \"VOX\", confirmado pelo receptor"},
      {"frequency only",
       {{"192.168.1.57:2202", 1, 606000, ""}, true, ""},
       "Enviado   " + receiver + " canal 1: 606.000 MHz, confirmado pelo receptor"},
      {"name refused after the frequency",
       {{"192.168.1.57:2202", 1, 606000, "Voz"}, true, "frequência OK, mas o nome não foi aceito: recusado"},
       "Enviado   " + receiver +
           " canal 1: 606.000 MHz \"Voz\", aviso: frequência OK, mas o nome não foi aceito: recusado"},
      {"refused name only",
       {{"192.168.1.57:2202", 3, 0, "Voz"}, false, "o receptor recusou"},
       "Recusado  " + receiver + " canal 3: \"Voz\": o receptor recusou"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(describeOutcome(c.outcome, receiver), c.line);
  }
}

}  // namespace
}  // namespace lintera
