#include "discovery/slp_message.h"

namespace lintera {
namespace {

uint8_t byteAt(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

// Version 2 (RFC 2608): version, function, length (3 bytes), flags, next extension
// offset (3 bytes), XID, language tag length, language tag.
bool isVersion2(std::string_view datagram) {
  constexpr size_t fixedHeader = 14;
  if (datagram.size() < fixedHeader) return false;
  uint8_t function = byteAt(datagram, 1);
  size_t length = size_t(byteAt(datagram, 2)) << 16 | size_t(byteAt(datagram, 3)) << 8 | byteAt(datagram, 4);
  size_t languageTag = size_t(byteAt(datagram, 12)) << 8 | byteAt(datagram, 13);
  return function >= 1 && function <= 11 && length >= fixedHeader + languageTag && length <= datagram.size();
}

// Version 1 (RFC 2165): version, function, length (2 bytes), flags, dialect,
// language code (2 bytes), character encoding (2 bytes), XID (2 bytes).
bool isVersion1(std::string_view datagram) {
  constexpr size_t fixedHeader = 12;
  if (datagram.size() < fixedHeader) return false;
  uint8_t function = byteAt(datagram, 1);
  size_t length = size_t(byteAt(datagram, 2)) << 8 | byteAt(datagram, 3);
  return function >= 1 && function <= 10 && length >= fixedHeader && length <= datagram.size();
}

}  // namespace

bool isSlpMessage(std::string_view datagram) {
  if (datagram.empty()) return false;
  if (byteAt(datagram, 0) == 2) return isVersion2(datagram);
  if (byteAt(datagram, 0) == 1) return isVersion1(datagram);
  return false;
}

std::string_view slpDeviceClass(std::string_view datagram) {
  constexpr std::string_view attribute = "(cd:";
  size_t start = datagram.find(attribute);
  if (start == std::string_view::npos) return {};
  std::string_view rest = datagram.substr(start + attribute.size());
  return rest.substr(0, rest.find_first_of("),"));
}

}  // namespace lintera
