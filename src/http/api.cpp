/*
 * Builds the route table and the operations behind it. newMux wraps each API operation in handle,
 * which sets the CORS headers, answers preflights and checks the pairing code first, so the
 * operations below run only for paired requests and do not check again. They read what they need
 * from the body into locals, call the registry or a service and write a JSON answer. The handlers
 * hold a reference to Services, which must outlive the router.
 */
#include "http/api.h"

#include "core/identity.h"
#include "core/json_writer.h"
#include "core/spawn.h"
#include "http/api_front.h"
#include "http/apply.h"
#include "http/channel_events_json.h"
#include "http/painel.h"
#include "http/services.h"
#include "registry/device_json.h"
#include "registry/registry.h"
#include "registry/scan_state.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

Handler listDevicesOperation(Services& services) {
  return [&services](const Request&, Response& response) -> asio::awaitable<void> {
    auto records = services.registry.records();
    writeJSONMap(response, 200,
                 {
                     {"devices", [&records](std::string& out) { appendDeviceListJson(out, records); }},
                     {"networks", services.localIPs()},
                     {"scanMsg", services.scan.message},
                     {"scanning", services.scan.scanning},
                     {"version", std::string(appVersion)},
                 });
    co_return;
  };
}

Handler discoverOperation(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    std::string range;
    body(request, {stringField("range", range)});  // an unreadable body scans with what was read
    // Spawned, not awaited: the answer goes out without waiting for the scan, and ok says nothing
    // about what it finds.
    spawnTask(services.executor, services.discover(range));
    writeJSON(response, 200, nlohmann::json{{"ok", true}});
    co_return;
  };
}

Handler addOperation(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    std::string host;
    if (body(request, {stringField("host", host)}) || host.empty()) {
      writeJSON(response, 400, nlohmann::json{{"error", "Informe o IP."}});
      co_return;
    }
    auto [device, failure] = co_await services.probeAdd(host);
    // A null device without a reason also ends here, with an empty error text.
    if (failure || !device) {
      writeJSON(response, 404, nlohmann::json{{"error", failure.value_or("")}});
      co_return;
    }
    writeJSON(response, 200, nlohmann::json{{"id", device->ID}, {"ok", true}});
  };
}

Handler removeOperation(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    std::string id;
    body(request, {stringField("id", id)});  // an unreadable body removes nothing
    services.registry.removeDevice(id);
    writeJSON(response, 200, nlohmann::json{{"ok", true}});
    co_return;
  };
}

Handler applyOperation(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    std::vector<change> changes;
    // One unreadable item makes changesField fail, so the whole request is refused and no change
    // is applied.
    if (body(request, {changesField(changes)})) {
      writeJSON(response, 400, nlohmann::json{{"error", "Pedido inválido."}});
      co_return;
    }
    // Resumes once the changes of all receivers are done. The status stays 200 even when some
    // fail: of two changes with the second refused, the answer holds two entries in request order,
    // the second with ok false and its error.
    auto results = co_await applyAll(services.registry, services.log, changes);
    nlohmann::ordered_json answer;
    answer["results"] = nlohmann::ordered_json::array();
    for (const auto& outcome : results) answer["results"].push_back(resultJson(outcome));
    writeJSON(response, 200, answer);
  };
}

}  // namespace

Router newMux(Services& services) {
  Router router;
  // hello runs without the check because it must tell an app with a wrong code that it is not
  // paired; with true, handle would answer 401 first.
  router.route("/api/hello", handle(services, false, hello(services)));
  router.route("/api/devices", handle(services, true, listDevicesOperation(services)));
  router.route("/api/discover", handle(services, true, discoverOperation(services)));
  router.route("/api/add", handle(services, true, addOperation(services)));
  router.route("/api/remove", handle(services, true, removeOperation(services)));
  router.route("/api/apply", handle(services, true, applyOperation(services)));
  router.route("/api/events", handle(services, true, eventsOperation(services)));
  painel(router, services);
  return router;
}

}  // namespace lintera
