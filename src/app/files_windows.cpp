/*
 * Carries out the file steps with the wide-character Windows calls, so paths stay UTF-16
 * throughout and become UTF-8 only in displayPath.
 */
#include "app/files.h"

#include <io.h>
#include <windows.h>

namespace lintera {
namespace {

// The names and modes the program uses are ASCII: widened byte by byte.
std::wstring widened(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

SystemPath pathIn(const SystemPath& folder, std::string_view name) {
  // "C:\" already ends in a separator and gets no second one; an empty folder leaves the bare
  // name, relative to the current directory.
  if (folder.empty() || isSeparator(folder.back())) return folder + widened(name);
  return folder + L"\\" + widened(name);
}

SystemPath withEnding(const SystemPath& path, std::string_view ending) { return path + widened(ending); }

std::string displayPath(const SystemPath& path) {
  // The first call only measures. The explicit length leaves the terminator out of the count, and
  // an empty path measures 0 and gives empty text.
  int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::FILE* openFile(const SystemPath& path, const char* mode) { return _wfopen(path.c_str(), widened(mode).c_str()); }

bool isAbsent(const SystemPath& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // Read at once, before another system call can replace it. Errors such as access denied count as
  // something being there.
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool flushToDisk(std::FILE* file) {
  // The C library's buffer must reach the system first: FlushFileBuffers knows nothing of bytes
  // still held in the FILE.
  if (std::fflush(file) != 0) return false;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

// For "C:\a\b" this tries "C:", then "C:\a", then the whole path. An existing folder makes the
// last call fail, so false doesn't tell it apart from a real failure.
bool makeFolders(const SystemPath& path) {
  // Each folder above it first; one that exists already (or a drive's root) is fine.
  for (size_t at = 1; at < path.size(); ++at)
    if (isSeparator(path[at])) CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

void setPosixMode(const SystemPath&, unsigned) {}

bool replaceFile(const SystemPath& from, const SystemPath& to) {
  // Write-through: the call returns once the rename itself is on the disk.
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

bool renameTo(const SystemPath& from, const SystemPath& to) {
  // Without the replace flag the move fails when the new name is taken, so an existing file is
  // never overwritten.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

void removeFile(const SystemPath& path) { DeleteFileW(path.c_str()); }

}  // namespace lintera
