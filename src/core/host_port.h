#pragma once
// Host and port texts as users type them and as the configuration keeps them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lintera {

struct HostPort {
  std::string host;
  std::string port;
};

// "host:port" or "[IPv6 host]:port"; none when the text does not split that way.
std::optional<HostPort> splitHostPort(std::string_view text);

// A decimal number read from the start of the text (leading blanks and a sign allowed,
// stopping at the first other character); none when no digit could be read.
std::optional<int64_t> leadingInteger(std::string_view text);

// The host and port as one dial address, an IPv6 host in square brackets.
std::string joinHostPort(std::string_view host, int64_t port);

}  // namespace lintera
