#pragma once
// Opening a file by its path with the C library, so the program needs no C++ streams
// (each of them brings the whole locale machinery into the static Windows program).

#include <cstdio>
#include <filesystem>

namespace lintera {

// std::fopen by path; on Windows by the wide path, so any folder name works. Null on failure.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace lintera
