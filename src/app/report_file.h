#pragma once
// A receiver's report saved as a file of its own in the record's folder.

#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "app/files.h"
#include "core/error.h"

namespace lintera {

// Writes the text to a new file of that (ASCII) name in the folder, made when missing, on a
// thread of its own: the event loop never waits for a disk. Gives the file's path, or why not.
boost::asio::awaitable<std::pair<std::string, Error>> saveInFolder(SystemPath folder, std::string name,
                                                                   std::string text);

}  // namespace lintera
