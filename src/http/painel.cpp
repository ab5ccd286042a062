/*
 * Serves the local panel's built-in files and its live state as JSON, and adds the receiver page's
 * routes. The file and state handlers check the Host header before they give anything out, and put
 * the shared protective headers on what they do give. The state is gathered afresh for each
 * request from the services, which the handlers hold by reference and which must therefore outlive
 * the router.
 */
#include "http/painel.h"

#include "core/clock.h"
#include "core/host_port.h"
#include "core/identity.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/text.h"
#include "http/api_front.h"
#include "http/channel_events_json.h"
#include "http/receiver_page.h"
#include "http/services.h"
#include "http/web_files.h"
#include "registry/device_json.h"
#include "registry/registry.h"
#include "registry/scan_state.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

struct PanelFile {
  const char* path;
  const char* file;
  const char* contentType;
};

// The "/" entry is also the router's catch-all, so its handler receives unknown paths too.
constexpr PanelFile panelFiles[] = {
    {"/", "painel.html", "text/html; charset=utf-8"},
    {"/painel.css", "painel.css", "text/css; charset=utf-8"},
    {"/painel.js", "painel.js", "text/javascript; charset=utf-8"},
    {"/icone.svg", "icone.svg", "image/svg+xml"},
    {"/fontes/archivo.woff2", "archivo.woff2", "font/woff2"},
    {"/comum.js", "comum.js", "text/javascript; charset=utf-8"},
    {"/receptor", "receptor.html", "text/html; charset=utf-8"},
    {"/receptor.css", "receptor.css", "text/css; charset=utf-8"},
    {"/receptor.js", "receptor.js", "text/javascript; charset=utf-8"},
};

// The handler keeps a reference to the entry, not a copy, so it must be given one that lives as
// long as the router, as those of panelFiles do.
Handler fileRoute(const PanelFile& file) {
  return [&file](const Request& request, Response& response) -> asio::awaitable<void> {
    // Looked up for each request; a name with no built-in file ends in the 404 below. The path
    // comparison there is what stops "/" from answering an unknown path with the start page.
    auto bytes = webFile(file.file);
    if (!localHost(request))
      refuseForeignHost(response);
    else if (request.path() != file.path || !bytes)
      plainError(response, 404, "404 page not found");
    else {
      cabecalhos(response);
      response.set("Content-Type", file.contentType);
      response.body = std::string(*bytes);
    }
    co_return;
  };
}

Handler estadoRoute(const Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    if (!localHost(request)) {
      refuseForeignHost(response);
      // Besides ending the refusal, this co_return makes the lambda a coroutine; without any, it
      // would not return an awaitable.
      co_return;
    }
    cabecalhos(response);
    // The state carries the pairing code and is out of date at once, so no copy may be stored.
    response.set("Cache-Control", "no-store");
    estado(services, response);
  };
}

}  // namespace

void refuseForeignHost(Response& response) { plainError(response, 403, "Abra pelo endereço http://127.0.0.1"); }

bool localHost(const Request& request) {
  std::string host = request.header("Host").value_or("");
  if (auto split = splitHostPort(host)) host = split->host;
  // An IPv6 host may still carry its brackets, as "[::1]" does, and must lose them to equal "::1"
  // below.
  auto isBracket = [](char c) { return c == '[' || c == ']'; };
  while (!host.empty() && isBracket(host.front())) host.erase(host.begin());
  while (!host.empty() && isBracket(host.back())) host.pop_back();
  return host == "127.0.0.1" || equalIgnoringCase(host, "localhost") || host == "::1";
}

void cabecalhos(Response& response) {
  response.set("X-Frame-Options", "DENY");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
  // Inline scripts and styles are blocked by this policy, so the pages must keep theirs in files
  // of their own.
  response.set("Content-Security-Policy",
               "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; font-src 'self'; "
               "frame-ancestors 'none'");
}

void estado(const Services& services, Response& response) {
  // Read once, so that the test and the subtraction below use the same value. A contact 2500 ms
  // ago gives contatoHa 2, in whole seconds; a value of 0 or less gives -1.
  int64_t contact = services.lastContact;
  // The same list feeds the polled IDs and the devices, so each ID in leiturasPorConsulta also
  // belongs to a record passed to the device list.
  auto records = services.registry.records();
  // The receivers whose levels come with each poll: the page shows them with their age, not as meters.
  std::vector<std::string> polled;
  for (const auto& record : records)
    if (record->LevelsPolled) polled.push_back(record->ID);
  writeJSONMap(response, 200,
               {
                   {"app", std::string(appName)},
                   {"version", std::string(appVersion)},
                   {"code", services.pairingCode()},
                   {"port", services.port()},
                   {"solvane", std::string(solvaneUrl)},
                   {"networks", services.localIPs()},
                   {"contatoHa", contact > 0 ? (nowMs() - contact) / 1000 : int64_t(-1)},
                   {"scanning", services.scan.scanning},
                   {"scanMsg", services.scan.message},
                   {"devices", [&records](std::string& out) { appendDeviceListJson(out, records); }},
                   {"leiturasPorConsulta", polled},
                   {"registro", services.log.recentRecord()},
                   {"registroFalha", services.log.recordProblem()},
                   {"alertas", [&services](std::string& out) { appendAlertsJson(out, services.channels); }},
                   {"historico", [&services](std::string& out) { appendHistoriesJson(out, services.channels); }},
               });
}

void painel(Router& router, Services& services) {
  // Bound by reference on purpose: a copy would end with each turn of the loop while its handler
  // still pointed to it.
  for (const auto& file : panelFiles) router.route(file.path, fileRoute(file));
  router.route("/estado.json", estadoRoute(services));
  receiverPage(router, services);
}

}  // namespace lintera
