/*
 * Passes the path's native bytes and the mode unchanged to std::fopen.
 */
#include "app/open_file.h"

namespace lintera {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace lintera
