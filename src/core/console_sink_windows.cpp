#include <string>

#include <windows.h>

#include "core/console_sink.h"

namespace lintera {

// Line ends as the C runtime's text mode writes them, for a console, a pipe or a file alike.
void writeToStandardError(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 2);
  for (char c : line) {
    if (c == '\n') text += '\r';
    text += c;
  }
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const char* at = text.data();
  DWORD left = static_cast<DWORD>(text.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(error, at, left, &written, nullptr) || written == 0) return;  // ignored, as every console failure
    at += written;
    left -= written;
  }
}

}  // namespace lintera
