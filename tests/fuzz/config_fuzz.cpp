// A configuration file of any content: read, written back and read again alike.

#include <cstdint>
#include <string>

#include "app/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  Config config = decodeConfig(std::string(reinterpret_cast<const char*>(data), size));
  std::string written = encodeConfig(config);
  if (encodeConfig(decodeConfig(written)) != written) __builtin_trap();
  return 0;
}
