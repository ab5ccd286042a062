/*
 * Joins the system name, release and machine from uname, or returns a fallback text.
 */
#include <sys/utsname.h>

#include "core/system_name.h"

namespace lintera {

std::string systemName() {
  utsname names{};
  if (uname(&names) != 0) return "sistema desconhecido";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

}  // namespace lintera
