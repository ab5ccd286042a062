#pragma once
// The few file steps of the configuration store, by the system's own calls: std::filesystem
// and C++ streams would bring the whole locale machinery into the static Windows program.

#include <cstdio>
#include <string>
#include <string_view>

namespace lintera {

// A path as the system takes it: UTF-16 on Windows, so that any folder name works; bytes elsewhere.
#ifdef _WIN32
using SystemPath = std::wstring;
#else
using SystemPath = std::string;
#endif

// The ASCII name inside the folder.
SystemPath pathIn(const SystemPath& folder, std::string_view name);
// The path with an ASCII ending added, as "config.json" and ".tmp".
SystemPath withEnding(const SystemPath& path, std::string_view ending);

// The path as UTF-8, for messages.
std::string displayPath(const SystemPath& path);

// std::fopen by path. Null on failure.
std::FILE* openFile(const SystemPath& path, const char* mode);
// True only when nothing at all is at the path; a file that is there but cannot be opened is not absent.
bool isAbsent(const SystemPath& path);
// Flushes the file's buffers down to the disk itself; false when the system could not.
bool flushToDisk(std::FILE* file);
// Makes the folder and every missing folder above it; true when the folder itself was made now.
bool makeFolders(const SystemPath& path);
// chmod on POSIX; on Windows nothing: a file there keeps the access list of its folder.
void setPosixMode(const SystemPath& path, unsigned mode);
// Puts the file in the target's place in one step, replacing it, and waits until the disk holds the
// change; false when it could not.
bool replaceFile(const SystemPath& from, const SystemPath& to);
// Renames a file (or whatever is there) to a name that must be free; false when it could not.
bool renameTo(const SystemPath& from, const SystemPath& to);
void removeFile(const SystemPath& path);

}  // namespace lintera
