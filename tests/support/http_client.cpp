/*
 * Sends one HTTP request over a new loopback connection and takes the answer apart. httpRequest
 * writes the request text, rawExchange carries it and reads until the server closes, and
 * parseReply splits what came into status, headers and body. The last two also work alone, for
 * hand-made bytes.
 */
#include "support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace lintera::testing {
namespace asio = boost::asio;

namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values, so a char above 127 goes through unsigned char
  // first.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The first match wins when a header is repeated. An empty value looks the same as an absent
// header here; hasHeader tells them apart.
std::string HttpReply::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return value;
  return "";
}

bool HttpReply::hasHeader(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return true;
  return false;
}

// Text that is not JSON gives a discarded value instead of an exception.
nlohmann::ordered_json HttpReply::json() const { return nlohmann::ordered_json::parse(body, nullptr, false); }

std::string rawExchange(int port, const std::string& bytes) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  asio::write(socket, asio::buffer(bytes));
  std::string answer;
  boost::system::error_code error;
  // The server's close arrives as an error (end of file), so the error is not looked at and the
  // bytes read so far are the answer.
  asio::read(socket, asio::dynamic_buffer(answer), error);
  return answer;
}

HttpReply parseReply(const std::string& text) {
  HttpReply reply;
  size_t headerEnd = text.find("\r\n\r\n");
  // Without the blank line after the headers the reply keeps status 0 and stays empty.
  if (headerEnd == std::string::npos) return reply;
  size_t lineEnd = text.find("\r\n");
  std::string statusLine = text.substr(0, lineEnd);
  size_t space = statusLine.find(' ');
  // In "HTTP/1.1 404 Not Found" the first space is at 8, so the three characters from 9 give 404.
  reply.status = space == std::string::npos ? 0 : std::stoi(statusLine.substr(space + 1, 3));
  size_t position = lineEnd + 2;
  // The last header's line end is found at headerEnd itself; position then becomes headerEnd + 2
  // and the loop ends.
  while (position < headerEnd) {
    size_t end = text.find("\r\n", position);
    std::string line = text.substr(position, end - position);
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    reply.headers.emplace_back(line.substr(0, colon), value);
    position = end + 2;
  }
  reply.body = text.substr(headerEnd + 4);
  return reply;
}

HttpReply httpRequest(int port, const std::string& method, const std::string& target, const std::string& body,
                      const Headers& headers) {
  std::string request = method + " " + target + " HTTP/1.1\r\n";
  bool hasHost = false;
  for (const auto& [name, value] : headers) {
    request += name + ": " + value + "\r\n";
    hasHost = hasHost || lower(name) == "host";
  }
  if (!hasHost) request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // "Connection: close" makes the server end the connection, which is what rawExchange waits for.
  request += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return parseReply(rawExchange(port, request));
}

}  // namespace lintera::testing
