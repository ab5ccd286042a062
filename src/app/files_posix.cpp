#include "app/files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lintera {

SystemPath pathIn(const SystemPath& folder, std::string_view name) {
  if (folder.empty() || folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

SystemPath withEnding(const SystemPath& path, std::string_view ending) { return path + std::string(ending); }

std::string displayPath(const SystemPath& path) { return path; }

std::FILE* openFile(const SystemPath& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool isAbsent(const SystemPath& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool flushToDisk(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

bool makeFolders(const SystemPath& path) {
  // Each folder above it first; one that exists already is fine.
  for (size_t slash = path.find('/', 1); slash != SystemPath::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  return ::mkdir(path.c_str(), 0777) == 0;
}

void setPosixMode(const SystemPath& path, unsigned mode) { ::chmod(path.c_str(), mode); }

bool replaceFile(const SystemPath& from, const SystemPath& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  // The new name is an entry of the folder: until the folder reaches the disk, a power cut can
  // bring the old entry back.
  size_t slash = to.rfind('/');
  SystemPath folder = slash == SystemPath::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    ::fsync(descriptor);
    ::close(descriptor);
  }
  return true;
}

bool renameTo(const SystemPath& from, const SystemPath& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void removeFile(const SystemPath& path) { std::remove(path.c_str()); }

}  // namespace lintera
