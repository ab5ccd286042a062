#pragma once
// The names of the files in a folder, for the record's clean-up of old days.

#include <string>
#include <vector>

#include "app/files.h"

namespace lintera {

// Plain file names with ASCII names only (the record's own); none when the folder cannot be read.
std::vector<std::string> asciiFileNamesIn(const SystemPath& folder);

// The folder that holds the file: the path up to its last separator.
SystemPath folderOf(const SystemPath& file);

}  // namespace lintera
