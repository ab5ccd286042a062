#include "drivers/sennheiser/refusal.h"

#include "core/json_writer.h"

namespace lintera::ssc {
namespace {

constexpr std::string_view digits = "0123456789";

}  // namespace

std::string errorValueText(const nlohmann::json& errorValue) { return toJson(errorValue); }

bool refusalNamesChannel(std::string_view errorText, int ch) {
  return errorText.find("rx" + std::to_string(ch)) != std::string_view::npos;
}

std::string refusalText(std::string_view errorText) {
  std::string text = "valor não aceito";
  // The receiver's error code is the number that ends its report; anything but
  // digits may follow it (descriptions, closing brackets).
  auto lastDigit = errorText.find_last_of(digits);
  if (lastDigit == std::string_view::npos) return text;
  auto runStart = errorText.find_last_not_of(digits, lastDigit);
  auto runLength = runStart == std::string_view::npos ? lastDigit + 1 : lastDigit - runStart;
  if (runLength < 3) return text;
  return text + " · código " + std::string(errorText.substr(lastDigit - 2, 3));
}

}  // namespace lintera::ssc
