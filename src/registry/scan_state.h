#pragma once

#include <string>

namespace lintera {

// Whether a scan runs, and what the last one found; read by the API and the panel.
struct ScanState {
  bool scanning = false;
  std::string message;
};

}  // namespace lintera
