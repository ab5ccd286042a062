#pragma once
// A blocking HTTP/1.1 client for tests: one request per connection.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lintera::testing {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  std::string header(const std::string& name) const;  // "" when absent
  bool hasHeader(const std::string& name) const;
  nlohmann::ordered_json json() const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

HttpReply httpRequest(int port, const std::string& method, const std::string& target, const std::string& body = "",
                      const Headers& headers = {});
// Sends the bytes as they are and gives back whatever the server answers before closing.
std::string rawExchange(int port, const std::string& bytes);
HttpReply parseReply(const std::string& text);

}  // namespace lintera::testing
