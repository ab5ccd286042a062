#pragma once
// A receiver's own view on the local panel: its identity, diagnosis, counters and conversation
// ("/receptor.json?id=..."), the report for support as plain text ("/receptor.txt?id=...") and
// the same report saved in the record's folder ("/receptor/salvar?id=...", POST from the page).

#include <cstdint>

#include <nlohmann/json.hpp>

#include "http/router.h"

namespace lintera {

struct Device;
struct Services;

void receiverPage(Router& router, Services& services);
// The view's state, as "/receptor.json" answers it.
nlohmann::ordered_json receiverState(const Device& device, int64_t steadyNow);

}  // namespace lintera
