#pragma once
// The running log on standard error: "  HH:MM:SS message".

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace lintera {

std::string formatLogLine(const std::tm& localTime, std::string_view message);

class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;
  Log();  // writes to standard error
  explicit Log(Sink sink);
  void write(std::string_view message) const;

 private:
  Sink sink_;
};

}  // namespace lintera
