/*
 * Takes the folder from the APPDATA variable, or "." when it is unset, empty or too long for the
 * buffer.
 */
#include <windows.h>

#include "app/config.h"

namespace lintera {

// The roaming application-data folder, %AppData%.
SystemPath userConfigHome() {
  wchar_t buffer[32768];
  DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, sizeof buffer / sizeof buffer[0]);
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return L".";
  return SystemPath(buffer, length);
}

}  // namespace lintera
