// Channel name cleaning.

#include "protocol/name_cleaning.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace lintera {
namespace {

struct CleanCase {
  const char* what;
  std::string text;
  // Counts the characters of the cleaned name, not the bytes of the text: "ÁÉÍÓÚÇÃÕ12" has 18
  // bytes, and its first 8 letters fit a max of 8.
  std::size_t max;
  std::string expected;
};

// The cases fix the order of the steps. Replacing and dropping come first, then leading spaces go,
// then the cut, then trailing spaces: "Vocal   12" is cut to "Vocal" with three spaces and ends as
// "Vocal". Cutting before the first trim would leave only "12345" of "   12345678".
TEST(CleanName, ReducesNamesToWhatReceiversTake) {
  // Some texts are split into several literals because a hex escape takes in every hex digit that
  // follows: "\xFFB" would be one escape, not a byte and a B. A broken sequence costs only its own
  // bytes, so the á after a stray \xE2 still becomes "a".
  const CleanCase cases[] = {
      // Names as users type them, all with max 8.
      {"accents become plain letters", "Ação 1", 8, "Acao 1"},
      {"cut to 8", "Voz Principal", 8, "Voz Prin"},
      {"spaces trimmed", "  Baixo  ", 8, "Baixo"},
      {"trimmed again after the cut", "Vocal   12", 8, "Vocal"},
      {"letters outside the table dropped", "Ñandú", 8, "andu"},
      {"punctuation dropped", "Gtr:Lead!", 8, "GtrLead"},
      {"the kept punctuation, exactly 8", "Sax #2/+", 8, "Sax #2/+"},
      {"tab dropped", "Tab\tx", 8, "Tabx"},
      {"only letters outside the table", "ÄÈÜ", 8, ""},
      {"only punctuation", "!!!", 8, ""},
      {"empty", "", 8, ""},
      {"combining accent dropped", "e\xCC\x81", 8, "e"},
      // More.
      {"every entry of the accent table", "áàâãäéêèíóôõúüçÁÀÂÃÉÊÍÓÔÕÚÇ", 100, "aaaaaeeeiooouucAAAAEEIOOOUC"},
      {"letters near the table are dropped", "ÄËÏÖÈÌÒÙÜìîòùûñÑýÿÅåæøßœ", 100, ""},
      {"the length counts after replacement", "ÁÉÍÓÚÇÃÕ12", 8, "AEIOUCAO"},
      {"every kept punctuation character", "a -_.#/+b", 100, "a -_.#/+b"},
      {"other ASCII punctuation dropped", "a!\"$%&'()*,:;<=>?@[\\]^`{|}~b", 100, "ab"},
      {"line breaks dropped", "A\r\nB", 8, "AB"},
      {"runs of spaces inside stay", "a   b", 8, "a   b"},
      {"exactly max needs no cut", "12345678", 8, "12345678"},
      {"cut at max", "123456789", 8, "12345678"},
      {"the cut leaves only spaces", "ab      cd", 8, "ab"},
      {"leading spaces do not count", "   12345678", 8, "12345678"},
      {"max 0", "abc", 0, ""},
      {"undecodable bytes dropped",
       "A\xFF"
       "B\xC3",
       8, "AB"},
      {"a lead byte without its continuation",
       "\xC3"
       "A",
       8, "A"},
      {"truncated sequence before an accent", "\xE2\xC3\xA1", 8, "a"},
      {"emoji dropped", "Voz \xF0\x9F\x8E\xA4", 8, "Voz"},
      {"non-breaking space dropped, not kept as space",
       "a\xC2\xA0"
       "b",
       8, "ab"},
      {"fullwidth letters dropped",
       "\xEF\xBC\xA1"
       "b",
       8, "b"},
      {"braces and angle brackets dropped", "{<Vox>}", 8, "Vox"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cleanName(c.text, c.max), c.expected);
  }
}

}  // namespace
}  // namespace lintera
