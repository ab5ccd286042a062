/*
 * Lists a folder through readdir and cuts a path at its last slash; an unreadable folder gives an
 * empty list.
 */
#include <dirent.h>

#include "app/folder_listing.h"

namespace lintera {

std::vector<std::string> asciiFileNamesIn(const SystemPath& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    // Copied at once, because the next readdir may overwrite the entry.
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

SystemPath folderOf(const SystemPath& file) {
  size_t slash = file.rfind('/');
  return slash == SystemPath::npos ? SystemPath(".") : file.substr(0, slash);
}

}  // namespace lintera
