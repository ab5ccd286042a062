/*
 * Looks up headers, path and query parameters in a request, and sets the headers of a response.
 * Nothing is parsed ahead: each call reads the stored text anew, and path() and query() split the
 * same target at its first "?". Header names match without regard to case, query names only
 * exactly.
 */
#include "http/message.h"

#include <algorithm>

#include "core/text.h"

namespace lintera {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename Headers>
std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equalIgnoringCase(key, name)) return value;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const { return findHeader(headers, name); }

std::string Request::path() const {
  std::string_view raw = target;
  // The query is cut off before decoding, so an escaped "%3F" stays part of the path; without a
  // "?", npos keeps everything.
  raw = raw.substr(0, raw.find('?'));
  std::string decoded;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only a "%" followed by two hex digits is decoded: "/a%2Fb" becomes "/a/b", while "%zz" or a
    // "%4" at the end stays as written.
    if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
      i += 2;
    } else {
      decoded += raw[i];
    }
  }
  return decoded;
}

std::optional<std::string> Request::query(std::string_view name) const {
  std::string_view rest = target;
  size_t start = rest.find('?');
  if (start == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(start + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    std::string_view pair = rest.substr(0, rest.find('&'));
    // The extra 1 drops the "&" as well; the last pair has none, so min keeps the cut within the
    // text.
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    std::string_view key = pair.substr(0, pair.find('='));
    // "since=5" gives "5" and "a=b=c" gives "b=c" for a. Both "since" and "since=" give an empty
    // text, which callers can tell from an absent parameter.
    if (key == name) return std::string(key.size() < pair.size() ? pair.substr(key.size() + 1) : std::string_view{});
  }
  return std::nullopt;
}

void Response::set(std::string_view name, std::string value) {
  // Stops at the first match, so headers added only through set() keep one entry per name.
  for (auto& [key, existing] : headers)
    if (equalIgnoringCase(key, name)) {
      existing = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> Response::header(std::string_view name) const { return findHeader(headers, name); }

void plainError(Response& response, int status, std::string_view text) {
  response.status = status;
  response.set("Content-Type", "text/plain; charset=utf-8");
  response.set("X-Content-Type-Options", "nosniff");
  response.body = std::string(text) + "\n";
}

}  // namespace lintera
