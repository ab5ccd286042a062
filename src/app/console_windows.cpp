/*
 * Turns on escape sequences, UTF-8 output and the window title for the Windows console. The
 * console functions are fetched through kernel32, which gives null for one it can't find, so each
 * caller tests the pointer before calling.
 */
#include <windows.h>

#include <string>

#include "app/console.h"
#include "core/identity.h"

namespace lintera {
namespace {

// Looked up by name so that a missing console function is simply skipped.
template <typename Function>
Function kernel32(const char* name) {
  HMODULE module = GetModuleHandleW(L"kernel32.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

bool ligarCores() {
  auto getStdHandle = kernel32<HANDLE(WINAPI*)(DWORD)>("GetStdHandle");
  auto getConsoleMode = kernel32<BOOL(WINAPI*)(HANDLE, LPDWORD)>("GetConsoleMode");
  auto setConsoleMode = kernel32<BOOL(WINAPI*)(HANDLE, DWORD)>("SetConsoleMode");
  if (!getStdHandle || !getConsoleMode || !setConsoleMode) return false;
  HANDLE output = getStdHandle(STD_OUTPUT_HANDLE);
  // Null means the process has no standard output; INVALID_HANDLE_VALUE means the lookup failed.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  // Fails when output goes to a file or a pipe, which keeps the sequences out of them.
  if (!getConsoleMode(output, &mode)) return false;
  return setConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void prepararConsole() {
  if (auto setOutputCodePage = kernel32<BOOL(WINAPI*)(UINT)>("SetConsoleOutputCP")) setOutputCodePage(CP_UTF8);
  if (auto setTitle = kernel32<BOOL(WINAPI*)(LPCWSTR)>("SetConsoleTitleW")) {
    std::wstring title(appName.begin(), appName.end());  // the name is plain ASCII
    setTitle(title.c_str());
  }
}

}  // namespace lintera
