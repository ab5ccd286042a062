#include "protocol/ew_g/devinfo.h"

#include <array>
#include <cctype>

namespace lintera::ewg {
namespace {

constexpr std::array<unsigned char, 8> requestHeader{0x12, 0x07, 0x06, 0x20, 0x00, 0x00, 0x19, 0x00};
constexpr std::string_view requestCommand = "[servicecommand]devinfo\r\n";
constexpr size_t requestZeros = 999;
constexpr std::array<unsigned char, 3> requestEnd{0x01, 0x01, 0x01};

bool endsValue(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The value after `key`: up to the line's end or the next known key.
std::string valueOf(std::string_view datagram, std::string_view key) {
  size_t at = 0;
  for (;;) {
    at = datagram.find(key, at);
    if (at == std::string_view::npos) return "";
    // A key starts a word: after a space, a line end or the bytes of a header, not inside another key.
    if (at == 0 || !std::isalnum(static_cast<unsigned char>(datagram[at - 1]))) break;
    at += key.size();
  }
  std::string_view rest = datagram.substr(at + key.size());
  size_t end = 0;
  while (end < rest.size() && !endsValue(rest[end])) ++end;
  rest = rest.substr(0, end);
  for (std::string_view next : {" ID=", " IPA=", " Model="}) rest = rest.substr(0, rest.find(next));
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return std::string(rest);
}

}  // namespace

std::string devinfoRequest() {
  std::string request(requestHeader.begin(), requestHeader.end());
  request += requestCommand;
  request.append(requestZeros, '\0');
  request.append(requestEnd.begin(), requestEnd.end());
  return request;
}

std::optional<DevinfoAnswer> readDevinfoAnswer(std::string_view datagram) {
  DevinfoAnswer answer{valueOf(datagram, "Model="), valueOf(datagram, "ID="), valueOf(datagram, "IPA=")};
  if (answer.model.empty()) return std::nullopt;
  return answer;
}

std::string devinfoAnswerText(const DevinfoAnswer& answer) {
  return "Model=" + answer.model + " ID=" + answer.id + " IPA=" + answer.address + "\r\n";
}

}  // namespace lintera::ewg
