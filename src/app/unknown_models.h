#pragma once
// The record's note of a receiver model that the program does not know: such a receiver is
// added and read all the same (in the words it answers with), and the engineer learns which.

#include <set>
#include <string>
#include <vector>

#include "registry/device.h"

namespace lintera {

// One line for each Shure receiver whose reported model the family table does not know, the
// first time it is seen with it; told keeps the IDs already named.
std::vector<std::string> unknownModelLines(std::set<std::string>& told, const std::vector<const ReceiverFields*>& receivers);

}  // namespace lintera
