#include "app/files.h"

#include <cerrno>

#include <sys/stat.h>

namespace lintera {

SystemPath pathIn(const SystemPath& folder, std::string_view name) {
  if (folder.empty() || folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

SystemPath withEnding(const SystemPath& path, std::string_view ending) { return path + std::string(ending); }

std::FILE* openFile(const SystemPath& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool makeFolders(const SystemPath& path) {
  // Each folder above it first; one that exists already is fine.
  for (size_t slash = path.find('/', 1); slash != SystemPath::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  return ::mkdir(path.c_str(), 0777) == 0;
}

void setPosixMode(const SystemPath& path, unsigned mode) { ::chmod(path.c_str(), mode); }

bool replaceFile(const SystemPath& from, const SystemPath& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void removeFile(const SystemPath& path) { std::remove(path.c_str()); }

}  // namespace lintera
