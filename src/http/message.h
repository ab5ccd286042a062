#pragma once
// Requests and responses as the routes see them, free of the HTTP library's types.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lintera {

struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool bodyTooLarge = false;  // the body passed the 1 MiB limit and was not read whole

  // The first value of the header, names compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  // The target's path, percent-escapes decoded, without the query.
  std::string path() const;
  // The value of the query's first parameter of that name, as it stands (not decoded); none when absent.
  std::optional<std::string> query(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Replaces any earlier value of the header; a new header goes last.
  void set(std::string_view name, std::string value);
  std::optional<std::string> header(std::string_view name) const;
};

// The plain-text error form: the text and a line break, never sniffed.
void plainError(Response& response, int status, std::string_view text);

}  // namespace lintera
