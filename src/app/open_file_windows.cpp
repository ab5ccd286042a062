/*
 * Opens the native wide path with _wfopen, which needs the mode widened as well.
 */
#include "app/open_file.h"

#include <string>

namespace lintera {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
  std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));  // modes are ASCII
  return _wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace lintera
