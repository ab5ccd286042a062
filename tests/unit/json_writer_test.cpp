/*
 * Pins the exact text the JSON writer gives, comparing whole strings so that any change of
 * escaping, number form, key order or white space fails. The first two tests run tables of single
 * values through toJson. The others build objects to show that maps are sorted while ordered
 * records keep their order, in the compact form as well as in the indented one.
 */
#include <gtest/gtest.h>

#include "core/json_writer.h"

namespace lintera {
namespace {

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"<b>&</b>", "\"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\""},
      {"quote \" back \\ slash", "\"quote \\\" back \\\\ slash\""},
      {"line\nfeed\rtab\t", "\"line\\nfeed\\rtab\\t\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"ação · ─", "\"ação · ─\""},
      {"\xe2\x80\xa8 and \xe2\x80\xa9", "\"\\u2028 and \\u2029\""},
      {"bad \xff byte", "\"bad \\ufffd byte\""},
      {"cut \xc3", "\"cut \\ufffd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(toJson(nlohmann::json(c.text)), c.written);
  }
}

TEST(JsonWriter, NumberForms) {
  struct Case {
    nlohmann::json value;
    std::string written;
  };
  // Whole doubles lose their ".0", so 416 and 416.0 read alike, and exponents are not padded:
  // 1e-7, not 1e-07. The last value fits only an unsigned 64-bit integer.
  const std::vector<Case> cases = {
      {416, "416"},
      {-18, "-18"},
      {416.0, "416"},
      {-18.0, "-18"},
      {-62.5, "-62.5"},
      {0.1, "0.1"},
      {606500.4, "606500.4"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {123456789012.0, "123456789012"},
      {uint64_t(18446744073709551615u), "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(toJson(c.value), c.written);
  }
}

TEST(JsonWriter, MapsInByteOrderRecordsInTheirOwnOrder) {
  nlohmann::ordered_json record;
  record["zeta"] = 1;
  record["alpha"] = nullptr;
  std::string map = "prefix ";
  // Sorting is by byte: "scanMsg" precedes "scanning" because M (0x4D) is below n (0x6E). The
  // callable under "list" writes its own JSON text, and what the string held before stays in
  // front.
  appendMapObject(map, {{"scanning", false},
                        {"scanMsg", ""},
                        {"list", [](std::string& out) { out += "[\"written\"]"; }},
                        {"devices", nlohmann::ordered_json::array({record})}});
  EXPECT_EQ(map,
            "prefix {\"devices\":[{\"zeta\":1,\"alpha\":null}],\"list\":[\"written\"],\"scanMsg\":\"\","
            "\"scanning\":false}");
  EXPECT_EQ(toJson(nlohmann::json{{"b", 1}, {"B", 2}, {"a", 3}}), "{\"B\":2,\"a\":3,\"b\":1}");
}

TEST(JsonWriter, IndentedFormOfTheConfigurationFile) {
  nlohmann::ordered_json config;
  config["code"] = "123456";
  config["hosts"] = nlohmann::ordered_json::array({"a", "b"});
  config["empty"] = nlohmann::ordered_json::array();
  // An empty array stays on its key's line, and no line break ends the text.
  EXPECT_EQ(toIndentedJson(config),
            "{\n  \"code\": \"123456\",\n  \"hosts\": [\n    \"a\",\n    \"b\"\n  ],\n  \"empty\": []\n}");
}

}  // namespace
}  // namespace lintera
