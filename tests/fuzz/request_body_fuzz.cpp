// A request body from a browser, read into the apply and add records.

#include <cstdint>
#include <string_view>

#include "core/json_record.h"
#include "http/apply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lintera;
  auto value = parseFirstValue(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  std::vector<change> changes;
  std::string host;
  readRecord(*value, {changesField(changes), stringField("host", host)});
  for (const auto& requested : changes) describeOutcome({requested, false, host}, host);
  return 0;
}
