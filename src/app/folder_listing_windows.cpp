/*
 * Lists a folder's files with the wide find calls and cuts paths at either kind of separator.
 */
#include <cwchar>

#include <windows.h>

#include "app/folder_listing.h"

namespace lintera {

std::vector<std::string> asciiFileNamesIn(const SystemPath& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pathIn(folder, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // In a do-while, continue still runs the condition, so the search moves on.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name;
    for (const wchar_t* c = found.cFileName; *c != L'\0' && *c < 0x80; ++c) name += static_cast<char>(*c);
    // The copy stops at the first non-ASCII unit: "añb" yields "a", length 1 against 3, and is
    // left out.
    if (name.size() == wcslen(found.cFileName)) names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

SystemPath folderOf(const SystemPath& file) {
  size_t separator = file.find_last_of(L"\\/");
  return separator == SystemPath::npos ? SystemPath(L".") : file.substr(0, separator);
}

}  // namespace lintera
