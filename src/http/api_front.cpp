#include "http/api_front.h"

#include "app/config.h"
#include "core/clock.h"
#include "core/identity.h"
#include "core/json_writer.h"
#include "http/services.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

bool codeMatches(const Services& services, const Request& request) {
  return request.header("X-Lintera-Code").value_or("") == services.config.config().Code;
}

// Every JSON answer: its text, written by write, and a line break.
template <typename Write>
void setJsonBody(Response& response, int status, Write write) {
  response.status = status;
  response.set("Content-Type", "application/json; charset=utf-8");
  response.body.clear();
  write(response.body);
  response.body += '\n';
}

}  // namespace

void cors(Response& response, const Request& request) {
  std::string origin = request.header("Origin").value_or("");
  response.set("Access-Control-Allow-Origin", origin.empty() ? "*" : origin);
  response.set("Vary", "Origin");
  response.set("Access-Control-Allow-Headers", "Content-Type, X-Lintera-Code");
  response.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  response.set("Access-Control-Allow-Private-Network", "true");
  response.set("Access-Control-Max-Age", "600");
  response.set("Cache-Control", "no-store");
}

void writeJSON(Response& response, int status, const nlohmann::ordered_json& value) {
  setJsonBody(response, status, [&](std::string& out) { out = toJson(value); });
}

void writeJSON(Response& response, int status, const nlohmann::json& value) {
  setJsonBody(response, status, [&](std::string& out) { out = toJson(value); });
}

void writeJSONMap(Response& response, int status, std::initializer_list<MapMember> members) {
  setJsonBody(response, status, [&](std::string& out) { appendMapObject(out, members); });
}

Error body(const Request& request, const std::vector<JsonField>& fields) {
  if (request.bodyTooLarge) return "o corpo do pedido passa de 1 MiB";
  auto value = parseFirstValue(request.body);
  if (!value) return "o corpo do pedido não é JSON";
  if (!readRecord(*value, fields)) return "o corpo do pedido tem um valor de tipo errado";
  return std::nullopt;
}

Handler handle(Services& services, bool requiresCode, Handler operation) {
  return [&services, requiresCode, operation = std::move(operation)](const Request& request,
                                                                      Response& response) -> asio::awaitable<void> {
    cors(response, request);
    if (request.method == "OPTIONS") {
      response.status = 204;
      co_return;
    }
    if (requiresCode) {
      if (!codeMatches(services, request)) {
        writeJSON(response, 401, nlohmann::json{{"error", "Código de pareamento incorreto."}});
        co_return;
      }
      services.lastContact = nowMs();
    }
    co_await operation(request, response);
  };
}

Handler hello(const Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    nlohmann::ordered_json answer;
    answer["app"] = std::string(appName);
    answer["paired"] = codeMatches(services, request);
    answer["version"] = std::string(appVersion);
    writeJSON(response, 200, answer);
    co_return;
  };
}

}  // namespace lintera
