/*
 * Puts the same steps before an API operation and holds the JSON reading and writing that
 * operations share. handle sets the CORS headers, answers a preflight, then lets checkPairing
 * decide whether the operation runs. hello calls checkPairing itself and reports the outcome
 * instead of refusing a wrong code. Both go through services.guesses, so the wrong codes that
 * count draw on one allowance, whichever of the two was called.
 */
#include "http/api_front.h"

#include "core/clock.h"
#include "core/identity.h"
#include "core/json_writer.h"
#include "http/guess_throttle.h"
#include "http/services.h"

namespace lintera {
namespace asio = boost::asio;

namespace {

// Every byte is compared whatever the first difference, so the time taken tells nothing
// (the length is no secret: six bytes).
bool sameCode(std::string_view given, std::string_view code) {
  if (given.size() != code.size()) return false;
  unsigned char difference = 0;
  // XOR leaves bits set where two bytes differ and OR keeps them: 2 against 3 leaves 1, so the
  // codes 12 and 13 do not match.
  for (size_t i = 0; i < code.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ code[i]);
  return difference == 0;
}

enum class Pairing { paired, wrongCode, noCode, heldBack };

// A held-back request is answered without its code being compared.
Pairing checkPairing(Services& services, const Request& request) {
  std::string code = request.header("X-Lintera-Code").value_or("");
  // Ends before the throttle and the comparison, so a missing code spends no guess and cannot
  // match an empty pairing code.
  if (code.empty()) return Pairing::noCode;
  bool counted = !fromControlApp(request.header("Origin").value_or(""), solvaneUrl);
  auto now = GuessThrottle::Clock::now();
  if (counted && !services.guesses.allows(now)) return Pairing::heldBack;
  if (sameCode(code, services.pairingCode())) return Pairing::paired;
  if (counted) services.guesses.spend(now);
  return Pairing::wrongCode;
}

void refuseHeldBack(Response& response) {
  writeJSON(response, 429,
            nlohmann::json{{"error", "Muitas tentativas com código errado. Aguarde alguns segundos e tente de novo."}});
  response.set("Retry-After", "1");
}

// Every JSON answer: its text, written by write, and a line break.
template <typename Write>
void setJsonBody(Response& response, int status, Write write) {
  response.status = status;
  response.set("Content-Type", "application/json; charset=utf-8");
  // writeJSON assigns the text while writeJSONMap appends it, so the body has to start empty.
  response.body.clear();
  write(response.body);
  response.body += '\n';
}

}  // namespace

void cors(Response& response, const Request& request) {
  std::string origin = request.header("Origin").value_or("");
  response.set("Access-Control-Allow-Origin", origin.empty() ? "*" : origin);
  // The header above changes with the caller's origin, so a cache must keep the answers apart by
  // it.
  response.set("Vary", "Origin");
  response.set("Access-Control-Allow-Headers", "Content-Type, X-Lintera-Code");
  response.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  response.set("Access-Control-Allow-Private-Network", "true");
  response.set("Access-Control-Max-Age", "600");
  response.set("Cache-Control", "no-store");
}

// ordered_json keeps keys as they were set, such as id before ch in an apply result; the json
// overload below holds them sorted by name.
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
    // Set first so that refusals carry the headers too; without them a browser hides the 401 or
    // 429 from the page.
    cors(response, request);
    // Browsers send a preflight without the code, so checking the code first would refuse it and
    // block the real request.
    if (request.method == "OPTIONS") {
      response.status = 204;
      co_return;
    }
    if (requiresCode) {
      switch (checkPairing(services, request)) {
        case Pairing::paired:
          break;
        case Pairing::heldBack:
          refuseHeldBack(response);
          co_return;
        case Pairing::wrongCode:
        case Pairing::noCode:
          writeJSON(response, 401, nlohmann::json{{"error", "Código de pareamento incorreto."}});
          co_return;
      }
      // Reached only after a right code, so refused requests do not count as contact.
      services.lastContact = nowMs();
    }
    co_await operation(request, response);
  };
}

Handler hello(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    // A wrong or missing code still gets a 200, with paired false; only a held-back request is
    // refused.
    Pairing pairing = checkPairing(services, request);
    if (pairing == Pairing::heldBack) {
      refuseHeldBack(response);
      co_return;
    }
    nlohmann::ordered_json answer;
    answer["app"] = std::string(appName);
    answer["paired"] = pairing == Pairing::paired;
    answer["version"] = std::string(appVersion);
    writeJSON(response, 200, answer);
    co_return;
  };
}

}  // namespace lintera
