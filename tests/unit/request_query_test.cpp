/*
 * Checks how a request target splits into its path and the decoded value of one query name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/message.h"

namespace lintera {
namespace {

TEST(RequestQuery, FirstValueOfTheNameDecoded) {
  struct Case {
    std::string target;
    std::optional<std::string> id;
  };
  // The first pair with exactly this name wins, so idx is no match. Plus signs and %XX are
  // decoded, but a malformed escape such as %zz stays as written. A name without a value gives an
  // empty string; nullopt is kept for an absent name.
  const std::vector<Case> cases = {
      {"/receptor.json?id=127.0.0.1:2202", "127.0.0.1:2202"},
      {"/receptor.json?id=127.0.0.1%3A2202", "127.0.0.1:2202"},
      {"/receptor.json?x=1&id=fe80%3A%3A1%3A45&id=other", "fe80::1:45"},
      {"/receptor.json?id=a+b", "a b"},
      {"/receptor.json?id=", ""},
      {"/receptor.json?id", ""},
      {"/receptor.json?idx=1", std::nullopt},
      {"/receptor.json", std::nullopt},
      {"/receptor.json?", std::nullopt},
      {"/receptor.json?&&id=%zz", "%zz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Request request;
    request.target = c.target;
    EXPECT_EQ(request.query("id"), c.id);
    EXPECT_EQ(request.path(), "/receptor.json");
  }
}

}  // namespace
}  // namespace lintera
