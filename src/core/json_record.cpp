#include "core/json_record.h"

#include <limits>
#include <optional>

namespace lintera {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const JsonField* fieldFor(const std::string& key, const std::vector<JsonField>& fields) {
  for (const auto& field : fields)
    if (field.key == key) return &field;
  for (const auto& field : fields)
    if (equalIgnoringCase(field.key, key)) return &field;
  return nullptr;
}

}  // namespace

bool readRecord(const nlohmann::ordered_json& value, const std::vector<JsonField>& fields) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  bool allRead = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const JsonField* field = fieldFor(it.key(), fields);
    if (field == nullptr || it.value().is_null()) continue;
    if (!field->assign(it.value())) allRead = false;
  }
  return allRead;
}

JsonField stringField(std::string_view key, std::string& target) {
  return {key, [&target](const nlohmann::ordered_json& v) {
            if (!v.is_string()) return false;
            target = v.get_ref<const std::string&>();
            return true;
          }};
}

JsonField integerField(std::string_view key, int64_t& target) {
  return {key, [&target](const nlohmann::ordered_json& v) {
            if (v.is_number_integer() && !v.is_number_unsigned()) {
              target = v.get<int64_t>();
              return true;
            }
            if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
              target = static_cast<int64_t>(v.get<uint64_t>());
              return true;
            }
            return false;
          }};
}

std::optional<nlohmann::ordered_json> parseFirstValue(std::string_view text) {
  nlohmann::ordered_json result;
  nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json> builder(result, false);
  bool parsed = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder,
                                                  nlohmann::ordered_json::input_format_t::json, false);
  if (!parsed || result.is_discarded()) return std::nullopt;
  return result;
}

}  // namespace lintera
