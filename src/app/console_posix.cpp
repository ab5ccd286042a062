#include <unistd.h>

#include "app/console.h"

namespace lintera {

// Outside Windows a terminal on standard output understands the sequences.
bool ligarCores() { return isatty(STDOUT_FILENO) == 1; }

void prepararConsole() {}

}  // namespace lintera
