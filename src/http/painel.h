#pragma once
// The local status panel: its built-in files and its live state, for loopback names only.

#include <nlohmann/json.hpp>

#include "http/router.h"

namespace lintera {

struct Services;

void painel(Router& router, Services& services);
bool localHost(const Request& request);
void cabecalhos(Response& response);
nlohmann::ordered_json estado(const Services& services);

}  // namespace lintera
