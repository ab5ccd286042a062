#include "protocol/name_cleaning.h"

#include <string_view>

#include "core/utf8.h"

namespace lintera {
namespace {

// The accent table: every entry a precomposed character of U+00C0 to U+00FF.
char plainLetter(char32_t c) {
  switch (c) {
    case U'á':
    case U'à':
    case U'â':
    case U'ã':
    case U'ä':
      return 'a';
    case U'é':
    case U'ê':
    case U'è':
      return 'e';
    case U'í':
      return 'i';
    case U'ó':
    case U'ô':
    case U'õ':
      return 'o';
    case U'ú':
    case U'ü':
      return 'u';
    case U'ç':
      return 'c';
    case U'Á':
    case U'À':
    case U'Â':
    case U'Ã':
      return 'A';
    case U'É':
    case U'Ê':
      return 'E';
    case U'Í':
      return 'I';
    case U'Ó':
    case U'Ô':
    case U'Õ':
      return 'O';
    case U'Ú':
      return 'U';
    case U'Ç':
      return 'C';
    default:
      return 0;
  }
}

bool kept(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c < 0x80 && std::string_view(" -_.#/+").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view trimSpaces(std::string_view text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string cleanName(std::string_view text, std::size_t max) {
  // Replacing and filtering in one walk gives the same as replacing first and filtering after:
  // the table's characters are whole UTF-8 sequences, and what they become is kept.
  std::string name;
  for (std::size_t at = 0; at < text.size();) {
    utf8::Decoded c = utf8::decode(text, at);
    at += c.size;
    if (!c.valid) continue;
    if (char plain = plainLetter(c.value)) {
      name += plain;
    } else if (kept(c.value)) {
      name += static_cast<char>(c.value);
    }
  }
  std::string_view result = trimSpaces(name);
  if (result.size() > max) result = trimSpaces(result.substr(0, max));
  return std::string(result);
}

}  // namespace lintera
