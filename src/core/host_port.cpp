/*
 * Takes host and port texts apart and puts them together. splitHostPort judges the shape alone and
 * may return an empty or non-numeric port; leadingInteger turns that text into a number, whose
 * range is left to the caller.
 */
#include "core/host_port.h"

#include <limits>

namespace lintera {

std::optional<HostPort> splitHostPort(std::string_view text) {
  std::string_view host;
  size_t colon;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    // "[::1]:80" has its bracket at 4 and its colon at 5, giving "::1" and "80"; "[::1]" alone
    // gives none.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    colon = close + 1;
    if (host.find('[') != std::string_view::npos) return std::nullopt;
  } else {
    colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    // A second colon means an IPv6 address without brackets: "::1" is refused instead of being
    // read as port 1.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  std::string_view port = text.substr(colon + 1);
  if (port.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return HostPort{std::string(host), std::string(port)};
}

std::optional<int64_t> leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t start = i;
  int64_t value = 0;
  constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 10;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturate instead of overflowing; such a number is never a usable port anyway.
    value = value > limit ? std::numeric_limits<int64_t>::max() : value * 10 + (text[i] - '0');
  }
  // "80x" gives 80, while "x" or a sign alone gives none.
  if (i == start) return std::nullopt;
  return negative ? -value : value;
}

std::string joinHostPort(std::string_view host, int64_t port) {
  // The brackets let splitHostPort find the port again after an IPv6 host.
  std::string address = host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : std::string(host);
  return address + ":" + std::to_string(port);
}

}  // namespace lintera
