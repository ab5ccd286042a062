/*
 * Answers three requests about the receiver whose id the query names: its state as JSON, its
 * report as text, and a save of that report. Each handler starts with the same lookup, which
 * writes the error itself, so a null device means that the response is already complete. State and
 * report both run the diagnosis anew on the device's traffic, at a steady time, while wall time
 * serves for the clock texts. Saving asks for more than reading: a POST from the page's own
 * origin.
 */
#include "http/receiver_page.h"

#include "core/clock.h"
#include "core/identity.h"
#include "core/system_name.h"
#include "http/api_front.h"
#include "http/painel.h"
#include "http/services.h"
#include "registry/diagnosis.h"
#include "registry/receiver_report.h"
#include "registry/registry.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

// The receiver the request names, or the error already answered.
std::shared_ptr<Device> namedReceiver(const Services& services, const Request& request, Response& response) {
  // Checked before the lookup, so a request under a foreign name does not learn whether a receiver
  // exists.
  if (!localHost(request)) {
    refuseForeignHost(response);
    return nullptr;
  }
  // A missing id is looked up as an empty one, so both cases share the 404 below.
  auto device = services.registry.getDevice(request.query("id").value_or(""));
  if (!device) plainError(response, 404, "Este receptor não está mais na lista.");
  return device;
}

std::string report(const Services& services, const Device& device) {
  ReportContext context{std::string(appVersion), systemName(), services.localIPs(), nowMs()};
  // One steady reading serves both the diagnosis and the report, so they describe the same moment;
  // the wall time travels apart, in the context.
  int64_t now = device.traffic->steadyNow();
  return receiverReport(context, device, diagnose(device, *device.traffic, now), now);
}

// A save changes something on disk: only the page itself, served from this computer, asks for it.
bool fromThePage(const Request& request) {
  auto origin = request.header("Origin");
  auto host = request.header("Host");
  return request.method == "POST" && origin && host && *origin == "http://" + *host;
}

Handler stateRoute(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    if (auto device = namedReceiver(services, request, response)) {
      // Set only once a receiver is found; the error answers get their headers from plainError.
      cabecalhos(response);
      response.set("Cache-Control", "no-store");
      writeJSON(response, 200, receiverState(*device, device->traffic->steadyNow()));
    }
    co_return;
  };
}

Handler reportRoute(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    if (auto device = namedReceiver(services, request, response)) {
      cabecalhos(response);
      response.set("Cache-Control", "no-store");
      response.set("Content-Type", "text/plain; charset=utf-8");
      response.body = report(services, *device);
    }
    co_return;
  };
}

Handler saveRoute(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    auto device = namedReceiver(services, request, response);
    if (!device) co_return;
    if (!fromThePage(request)) {
      plainError(response, 403, "Salve o relatório pela página do receptor.");
      co_return;
    }
    // The save function may be unset, so it is tested before the call.
    if (!services.saveToRecordFolder) {
      plainError(response, 500, "Este programa não tem pasta de registro.");
      co_return;
    }
    // The name and the text are complete before the wait begins, so the file holds the receiver's
    // state at the time of the request, not at the end of the write.
    auto [path, failed] = co_await services.saveToRecordFolder(reportFileName(*device, nowMs()),
                                                               report(services, *device));
    // A failure brings its own text for the user, and path is used only without one.
    if (failed) {
      plainError(response, 500, *failed);
      co_return;
    }
    cabecalhos(response);
    writeJSON(response, 200, nlohmann::ordered_json{{"arquivo", path}});
  };
}

nlohmann::ordered_json conversationJson(const Traffic& traffic) {
  // Made an array explicitly: a default JSON value is null, and a receiver without conversation
  // must still give [].
  auto lines = nlohmann::ordered_json::array();
  for (const auto& line : traffic.conversation())
    lines.push_back({{"hora", clockTimeMs(line.atMs)},
                     {"sentido", line.direction == Traffic::Direction::out ? "enviado" : "recebido"},
                     {"texto", line.text}});
  return lines;
}

}  // namespace

// The steady time comes from the device's own traffic, as the state route passes it. The diagnosis
// and the count of the last hour's reconnects both use it, so they agree on the moment.
nlohmann::ordered_json receiverState(const Device& device, int64_t steadyNow) {
  const Traffic& traffic = *device.traffic;
  const auto& counters = traffic.counters();
  Diagnosis diagnosis = diagnose(device, traffic, steadyNow);
  // A time of 0 means that it has not happened yet and gives an empty text, where clockTimeMs
  // would show a clock time for the epoch.
  auto at = [](int64_t wallMs) { return wallMs == 0 ? std::string() : clockTimeMs(wallMs); };
  // The JSON library turns a list into an object only while every element is a pair that starts
  // with a string; a bare value among them would make that block an array. The ordered type keeps
  // the fields in the order written here.
  return {
      {"id", device.ID},
      {"online", device.Online},
      {"err", device.Err},
      {"identidade",
       {{"modelo", device.Model},
        {"nome", device.Name},
        {"banda", device.Band},
        {"firmware", device.FW},
        {"host", device.Host},
        {"porta", device.Port},
        {"marca", device.Brand},
        {"familia", familyText(device)},
        {"encontrado", foundText(device.found)}}},
      {"diagnostico",
       {{"estado", diagnosis.state},
        {"titulo", diagnosis.title},
        {"visto", diagnosis.seen},
        {"fazer", diagnosis.todo}}},
      {"contadores",
       {{"enviados", counters.out},
        {"recebidos", counters.in},
        {"perguntasMedicao", counters.meterQuestions},
        {"relatoriosMedicao", counters.meterReports},
        {"recusas", counters.refusals},
        {"semConfirmacao", counters.unconfirmed},
        {"tardias", counters.late},
        {"reconexoes", counters.reconnects},
        {"reconexoesUltimaHora", traffic.reconnectsInLastHour(steadyNow)},
        {"ouvidoPorUltimo", at(traffic.lastHeardMs())}}},
      {"medicao",
       {{"quantos", counters.meterReports},
        {"ultimo", traffic.lastMeterReport()},
        {"hora", at(traffic.lastMeterReportMs())}}},
      {"ultimaRecusa", {{"texto", traffic.lastRefusal()}, {"hora", at(traffic.lastRefusalMs())}}},
      {"conversa", conversationJson(traffic)},
  };
}

// The handlers keep a reference to services, which must outlive the router. Paths match exactly,
// so "/receptor" itself stays with the panel's file routes.
void receiverPage(Router& router, Services& services) {
  router.route("/receptor.json", stateRoute(services));
  router.route("/receptor.txt", reportRoute(services));
  router.route("/receptor/salvar", saveRoute(services));
}

}  // namespace lintera
