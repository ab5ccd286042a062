#pragma once
// The program as a separate process, for what only a whole process shows:
// exit statuses, the banner on standard output, the port taken by a first copy.

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lintera::testing {

struct Finished {
  int status = -1;  // exit status, or -1 when it had to be killed
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The program's configuration folder in home, wherever the system looks for it (APPDATA on
// Windows, the XDG folder elsewhere), and no colours in its output.
Environment environmentFor(const std::filesystem::path& home);

// Runs the program to its end with standard input at its end.
Finished runToEnd(const std::vector<std::string>& args, const Environment& environment,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// A program left running until the object goes; its output is collected meanwhile.
class Running {
 public:
  Running(const std::vector<std::string>& args, const Environment& environment);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // Standard output so far, read without waiting.
  const std::string& out();
  bool alive();
#ifndef _WIN32
  // Where standard error goes: nowhere, or into a pipe of one page that nobody reads until
  // err() is called (a full pipe blocks every write, as a console with a selection open does).
  enum class Errors { discarded, unreadPipe };
  Running(const std::vector<std::string>& args, const Environment& environment, Errors errors);
  // Standard error so far, read without waiting.
  const std::string& err();
  // Ctrl+C in the program's terminal.
  void interrupt();
#endif

 private:
  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
};

// A loopback TCP port that nothing listens on right now.
int freePort();

}  // namespace lintera::testing
