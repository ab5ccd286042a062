/*
 * Reads JSON texts into a small record and checks both the success flag and what the fields hold
 * afterwards. The two are separate: a failed read may still have filled some fields.
 */
#include <gtest/gtest.h>

#include "core/json_record.h"

namespace lintera {
namespace {

struct HostAndPort {
  // Starting values that no text in the table contains, so a field left untouched can be told from
  // one that was read.
  std::string host = "before";
  int64_t port = -1;
  bool read(std::string_view text) {
    auto value = parseFirstValue(text);
    // Without a value, readRecord is not called and both fields keep their starting values.
    return value && readRecord(*value, {stringField("host", host), integerField("port", port)});
  }
};

TEST(JsonRecord, DecodingRules) {
  struct Case {
    std::string description;
    std::string text;
    bool ok;
    std::string host;
    int64_t port;
  };
  // 18446744073709551615 exceeds the largest signed 64-bit number, 9223372036854775807, so it is
  // refused and not wrapped to -1. In "a\xC3(b" only the bad byte is replaced; the bracket after
  // it survives. A bad byte in a key makes it an unknown key, so its 1 is ignored and the proper
  // port gives 2. In the last row the backslash itself is escaped, so "ud800" is plain text and
  // not a surrogate.
  const std::vector<Case> cases = {
      {"both fields", R"({"host":"10.0.0.1","port":2202})", true, "10.0.0.1", 2202},
      {"keys in any case", R"({"HOST":"a","Port":1})", true, "a", 1},
      {"the later of two spellings wins", R"({"host":"first","HOST":"other"})", true, "other", -1},
      {"null leaves the field", R"({"host":null,"port":7})", true, "before", 7},
      {"unknown keys ignored", R"({"other":[1,2],"port":7})", true, "before", 7},
      {"wrong type still fills the rest", R"({"host":5,"port":7})", false, "before", 7},
      {"fraction for an integer", R"({"port":1.5})", false, "before", -1},
      {"integer past 64 bits", R"({"port":18446744073709551615})", false, "before", -1},
      {"first value only", R"({"port":3} {"port":4})", true, "before", 3},
      {"top-level null", "null", true, "before", -1},
      {"top-level array", "[]", false, "before", -1},
      {"empty text", "", false, "before", -1},
      {"only white space", "  \n", false, "before", -1},
      {"broken JSON", R"({"port":)", false, "before", -1},
      // One bad byte or escape is read as U+FFFD and costs nothing else.
      {"invalid UTF-8 byte", "{\"host\":\"a\xC3(b\",\"port\":2}", true, "a\uFFFD(b", 2},
      {"sequence cut short: each byte", "{\"port\":2,\"host\":\"ab\xE2\x80\"}", true, "ab\uFFFD\uFFFD", 2},
      {"stray continuation byte in a key", "{\"po\x80rt\":1,\"port\":2}", true, "before", 2},
      {"lone high surrogate escape", R"({"host":"x\uDBFFy","port":2})", true, "x\uFFFDy", 2},
      {"lone low surrogate escape", R"({"host":"\udc00\ud800","port":2})", true, "\uFFFD\uFFFD", 2},
      {"surrogate pair kept", R"({"host":"\ud83c\udfa4"})", true, "\U0001F3A4", -1},
      {"escaped backslash before u", R"({"host":"\\ud800"})", true, "\\ud800", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // A new record for each case, so nothing read earlier can pass for an untouched field.
    HostAndPort record;
    EXPECT_EQ(record.read(c.text), c.ok);
    EXPECT_EQ(record.host, c.host);
    EXPECT_EQ(record.port, c.port);
  }
}

}  // namespace
}  // namespace lintera
