/*
 * Starts the program with fork and exec and gathers its output through pipes. The parent's read
 * ends are non-blocking, so one drain loop serves both uses: runToEnd polls it until exit or
 * deadline, while Running calls it only when a test asks for output. Whoever starts a child must
 * also reap it with waitpid, or it stays behind as a zombie.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace lintera::testing {
namespace {

struct Pipes {
  int out[2];
  int err[2];
};

// The child never returns from here: it ends in execv or in _exit.
int spawn(const std::vector<std::string>& args, const Environment& environment, int outFd, int errFd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int input = open("/dev/null", O_RDONLY);
  dup2(input, 0);
  dup2(outFd, 1);
  dup2(errFd, 2);
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  std::string program = LINTERA_EXE;
  argv.push_back(program.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from the
  // parent.
  _exit(127);
}

void readAvailable(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    // A count of 0 is end of file; -1 is also what an empty non-blocking pipe gives. On a blocking
    // descriptor this loop would hang instead.
    if (count <= 0) return;
    into.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

Finished runToEnd(const std::vector<std::string>& args, const Environment& environment,
                  std::chrono::milliseconds limit) {
  Pipes pipes{};
  if (pipe(pipes.out) != 0 || pipe(pipes.err) != 0) return {};
  fcntl(pipes.out[0], F_SETFL, O_NONBLOCK);
  fcntl(pipes.err[0], F_SETFL, O_NONBLOCK);
  int pid = spawn(args, environment, pipes.out[1], pipes.err[1]);
  close(pipes.out[1]);
  close(pipes.err[1]);
  Finished finished;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    // Draining on every round keeps a child with much output from blocking on a full pipe until
    // the deadline.
    readAvailable(pipes.out[0], finished.out);
    readAvailable(pipes.err[0], finished.err);
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // A child ended by a signal has no exit status and is reported as -1.
      finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Output written between the last drain and the exit is still in the pipe.
  readAvailable(pipes.out[0], finished.out);
  readAvailable(pipes.err[0], finished.err);
  close(pipes.out[0]);
  close(pipes.err[0]);
  return finished;
}

Running::Running(const std::vector<std::string>& args, const Environment& environment)
    : Running(args, environment, Errors::discarded) {}

Running::Running(const std::vector<std::string>& args, const Environment& environment, Errors errors) {
  int out[2];
  int err[2] = {-1, -1};
  if (pipe(out) != 0) return;
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  if (errors == Errors::unreadPipe) {
    if (pipe(err) != 0) return;
    fcntl(err[0], F_SETFL, O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    fcntl(err[0], F_SETPIPE_SZ, 4096);
#endif
  } else
    err[1] = open("/dev/null", O_WRONLY);
  pid_ = spawn(args, environment, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  // Still -1 when errors are discarded, which makes err() return an empty text.
  errFd_ = err[0];
}

Running::~Running() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

const std::string& Running::out() {
  readAvailable(outFd_, out_);
  return out_;
}

const std::string& Running::err() {
  if (errFd_ >= 0) readAvailable(errFd_, err_);
  return err_;
}

void Running::interrupt() {
  if (pid_ > 0) kill(pid_, SIGINT);
}

bool Running::alive() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

}  // namespace lintera::testing
