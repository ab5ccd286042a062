#include "drivers/sennheiser/refusal.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::ssc {
namespace {

// What a pending waiter of channel ch receives from an error report: a refusal
// text, or nothing when the report does not name its channel.
std::optional<std::string> outcomeFor(const nlohmann::json& errorValue, int ch) {
  std::string text = errorValueText(errorValue);
  if (!refusalNamesChannel(text, ch)) return std::nullopt;
  return refusalText(text);
}

TEST(SscRefusal, WaiterOutcomeForReceiverErrors) {
  struct OutcomeCase {
    std::string what;
    std::string error;  // the value of osc.error as the receiver sent it
    int ch;
    std::optional<std::string> refusal;
  };
  const std::vector<OutcomeCase> cases = {
      {"frequency out of range", R"([{"rx2":{"frequency":[416,{"desc":"out of range"}]}}])", 2,
       "valor não aceito · código 416"},
      {"code without description", R"([{"rx2":{"frequency":[416]}}])", 2, "valor não aceito · código 416"},
      {"two-digit code", R"([{"rx2":{"frequency":[41]}}])", 2, "valor não aceito"},
      {"another channel's error", R"([{"rx3":{"frequency":[416]}}])", 2, std::nullopt},
      {"switched-off transmitter names tx1, not rx1",
       R"([{"mates":{"tx1":{"battery":[424,{"desc":"failed dependency"}]}}}])", 1, std::nullopt},
      {"rx1 is found inside rx12", R"([{"rx12":{"name":[400]}}])", 1, "valor não aceito · código 400"},
      {"rx12 is not found in rx1", R"([{"rx1":{"name":[400]}}])", 12, std::nullopt},
      // Written in key order the code comes last; in arrival order it would not.
      {"members are compared in key order", R"({"rx2":416,"desc":"x"})", 2, "valor não aceito · código 416"},
      // A whole real is written without a fraction, so its digits end the text.
      {"whole real code", R"([{"rx2":{"frequency":[416.0]}}])", 2, "valor não aceito · código 416"},
      {"digits in the description hide the code", R"([{"rx2":{"frequency":[416,{"desc":"step 25"}]}}])", 2,
       "valor não aceito"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcomeFor(nlohmann::json::parse(c.error), c.ch), c.refusal);
  }
}

TEST(SscRefusal, CodeIsTheLastThreeDigitsOfTheLastRun) {
  struct TextCase {
    std::string errorText;
    std::string refusal;
  };
  const std::vector<TextCase> cases = {
      {"", "valor não aceito"},
      {"null", "valor não aceito"},
      {"416", "valor não aceito · código 416"},
      {"1234", "valor não aceito · código 234"},
      {"416abc]}", "valor não aceito · código 416"},
      {"416 7", "valor não aceito"},
      {"41", "valor não aceito"},
      {"rx2 416\n", "valor não aceito · código 416"},
      {"\xd9\xa4\xd9\xa1\xd9\xa6", "valor não aceito"},  // Arabic-Indic digits are no digits here
      {"12\xd9\xa4", "valor não aceito"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errorText);
    EXPECT_EQ(refusalText(c.errorText), c.refusal);
  }
}

}  // namespace
}  // namespace lintera::ssc
