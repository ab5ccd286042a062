// An answer to the devinfo request, from anyone on the link.

#include <cstdint>
#include <string_view>

#include "protocol/ew_g/devinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto answer = lintera::ewg::readDevinfoAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (answer) lintera::ewg::devinfoAnswerText(*answer);
  return 0;
}
