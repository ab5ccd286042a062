#pragma once
// The operating system this copy runs on, for a report to support: "Windows 10.0.22631" or
// "Linux 6.1.0-18-amd64 x86_64".

#include <string>

namespace lintera {

std::string systemName();

}  // namespace lintera
