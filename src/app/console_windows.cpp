#include <windows.h>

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
  HANDLE output = getStdHandle(static_cast<DWORD>(-11));
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (!getConsoleMode(output, &mode)) return false;
  return setConsoleMode(output, mode | 0x0004) != 0;
}

void prepararConsole() {
  if (auto setOutputCodePage = kernel32<BOOL(WINAPI*)(UINT)>("SetConsoleOutputCP")) setOutputCodePage(65001);
  if (auto setTitle = kernel32<BOOL(WINAPI*)(LPCWSTR)>("SetConsoleTitleW")) setTitle(L"Quorvex Lintera");
}

}  // namespace lintera
