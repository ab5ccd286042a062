/*
 * Starts the program with CreateProcess and gathers its output through anonymous pipes. spawn
 * turns the UTF-8 arguments and environment changes into one quoted command line and one sorted
 * block, and passes on inheritable standard handles. Reading peeks first and so never waits, which
 * lets runToEnd poll both pipes and the process in turn. Running keeps the process and pipe
 * handles as ints, with -1 for none, and closes them in its destructor.
 */
#include "child_process.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <thread>

namespace lintera::testing {
namespace {

// Kernel handles fit in 32 bits (Windows keeps them so for 32-bit programs), so the
// header's int fields hold the process and pipe handles.
HANDLE handleOf(int value) { return LongToHandle(value); }
int valueOf(HANDLE handle) { return HandleToLong(handle); }

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// Handles are not inherited unless they are created so, and a child can use as standard handles
// only those it inherits.
SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// A pipe whose write end the child inherits.
Pipe makePipe() {
  Pipe pipe;
  auto attributes = inheritable();
  if (!CreatePipe(&pipe.read, &pipe.write, &attributes, 0)) return {};
  // CreatePipe made both ends inheritable; the read end belongs to the parent alone.
  SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

HANDLE openNul(DWORD access) {
  auto attributes = inheritable();
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0, nullptr);
}

std::wstring wide(const std::string& utf8) {
  // The first call measures, the second converts. The length is passed explicitly, so no
  // terminator is counted, and an empty text gives an empty result.
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

// Quotes an argument so that the C runtime's command-line splitting gives it back unchanged.
std::wstring quotedArgument(const std::wstring& argument) {
  // An empty argument needs its quotes, or it would vanish from the command line. Backslashes
  // alone need none, since they are special only before a quote.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote, so one backslash and
    // a quote become three and a quote. Before any other character they stay as they are.
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

// Windows ignores case in variable names, so a change to "Path" must replace an existing "PATH"
// and not stand beside it.
struct CaseInsensitiveLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

// This process's environment with the changes, sorted by name as CreateProcess expects.
std::wstring environmentBlock(const Environment& changes) {
  std::map<std::wstring, std::wstring, CaseInsensitiveLess> variables;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::wstring text(entry);
    size_t equals = text.find(L'=', 1);  // the per-drive folders are kept as "=C:=C:\..."
    variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(strings);
  // Applied after the inherited variables, so the changes win.
  for (const auto& [name, value] : changes) variables[wide(name)] = wide(value);
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L'=' + value + L'\0';
  // Each entry ends with its own null; this extra one ends the block.
  return block + L'\0';
}

// The program's path is the build host's; under Wine it names the same file on the current drive.
HANDLE spawn(const std::vector<std::string>& args, const Environment& environment, HANDLE output, HANDLE errors) {
  std::wstring program = wide(LINTERA_EXE);
  // The child's argument list starts with the program itself, as C programs expect.
  std::wstring commandLine = quotedArgument(program);
  for (const auto& arg : args) commandLine += L' ' + quotedArgument(wide(arg));
  std::wstring block = environmentBlock(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = openNul(GENERIC_READ);
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr, &startup,
                                &process);
  // The child has its own inherited copy, so this one is closed whether or not the start
  // succeeded.
  CloseHandle(startup.hStdInput);
  if (!created) return nullptr;
  CloseHandle(process.hThread);
  // The caller owns this handle and must close it.
  return process.hProcess;
}

// A Windows program's text output ends its lines with CR LF; the tests compare LF texts.
void dropCarriageReturns(std::string& text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
}

void readAvailable(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD available = 0;
  // ReadFile would wait on an empty pipe, so it is called only for bytes already there. The peek
  // fails once the child's end is closed and the pipe is empty, which ends the loop too.
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD count = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &count, nullptr) || count == 0) break;
    into.append(buffer, count);
  }
  // Searches the whole collected text, so a CR and LF that came in separate reads are still found
  // as a pair.
  dropCarriageReturns(into);
}

bool finished(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

void stop(HANDLE process) {
  TerminateProcess(process, 1);
  // TerminateProcess only starts the ending; the wait makes sure that the process is gone.
  WaitForSingleObject(process, INFINITE);
}

}  // namespace

Finished runToEnd(const std::vector<std::string>& args, const Environment& environment,
                  std::chrono::milliseconds limit) {
  Pipe out = makePipe();
  Pipe err = makePipe();
  // Without both pipes nothing is started, the loop below is skipped and the status stays -1.
  HANDLE process = out.read && err.read ? spawn(args, environment, out.write, err.write) : nullptr;
  CloseHandle(out.write);
  CloseHandle(err.write);
  Finished result;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (process != nullptr) {
    readAvailable(out.read, result.out);
    readAvailable(err.read, result.err);
    if (finished(process)) {
      DWORD code = 0;
      GetExitCodeProcess(process, &code);
      // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
      result.status = static_cast<int>(code);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop(process);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Picks up what the child wrote after the last round, also when it was stopped at the deadline.
  readAvailable(out.read, result.out);
  readAvailable(err.read, result.err);
  if (process != nullptr) CloseHandle(process);
  CloseHandle(out.read);
  CloseHandle(err.read);
  return result;
}

Running::Running(const std::vector<std::string>& args, const Environment& environment) {
  Pipe out = makePipe();
  if (out.read == nullptr) return;
  HANDLE nul = openNul(GENERIC_WRITE);
  HANDLE process = spawn(args, environment, out.write, nul);
  CloseHandle(out.write);
  CloseHandle(nul);
  outFd_ = valueOf(out.read);
  // After a failed start pid_ stays -1, so alive() is false and the destructor stops nothing.
  if (process != nullptr) pid_ = valueOf(process);
}

Running::~Running() {
  if (pid_ != -1) {
    // The open handle stays valid after the program has ended by itself; stop then returns at
    // once.
    stop(handleOf(pid_));
    CloseHandle(handleOf(pid_));
  }
  if (outFd_ != -1) CloseHandle(handleOf(outFd_));
}

const std::string& Running::out() {
  if (outFd_ != -1) readAvailable(handleOf(outFd_), out_);
  return out_;
}

bool Running::alive() { return pid_ != -1 && !finished(handleOf(pid_)); }

}  // namespace lintera::testing
