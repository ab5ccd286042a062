#pragma once
// Standard error as the log's console, written by the system's own call: a C stream's lock
// would be held by a write that blocks and stall the process's end.

#include <string_view>

namespace lintera {

void writeToStandardError(std::string_view line);

}  // namespace lintera
