#pragma once
// The local status panel: its built-in files and its live state, for loopback names only.

#include "http/router.h"

namespace lintera {

struct Services;

void painel(Router& router, Services& services);
bool localHost(const Request& request);
// The answer to a request addressed to another name than a loopback one.
void refuseForeignHost(Response& response);
void cabecalhos(Response& response);
// Answers with the panel state.
void estado(const Services& services, Response& response);

}  // namespace lintera
