// Any name the control app may send: the cleaned name must be safe to put between braces.

#include <cstdint>
#include <string_view>

#include "protocol/name_cleaning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name = lintera::cleanName(std::string_view(reinterpret_cast<const char*>(data), size), 8);
  if (name.size() > 8) __builtin_trap();
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) __builtin_trap();
  for (char c : name) {
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view(" -_.#/+").find(c) != std::string_view::npos;
    if (!kept) __builtin_trap();
  }
  return 0;
}
