/*
 * Writes a journal's events, alerts and level histories as JSON text appended to the caller's
 * string, and answers the events request. The writers place brackets and commas themselves, so
 * each leaves one complete JSON value, an empty array or object when the journal yields nothing.
 * The request's handler parses the since value first, then reads the clock once and passes both to
 * the event writer while the answer's body is built.
 */
#include "http/channel_events_json.h"

#include <charconv>
#include <limits>

#include "core/clock.h"
#include "core/json_writer.h"
#include "http/api_front.h"
#include "http/services.h"
#include "registry/channel_journal.h"

namespace lintera {
namespace asio = boost::asio;

std::optional<int64_t> sinceParameter(const std::optional<std::string>& text) {
  if (!text) return int64_t{0};
  int64_t value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  // from_chars would accept a leading minus sign, so the first character must be a digit: "-5"
  // gives none. The empty test stands first because an empty text has no character to read.
  if (text->empty() || (*first < '0' || *first > '9')) return std::nullopt;
  auto [end, error] = std::from_chars(first, last, value);
  // "12a" stops at the a, so end falls short of last; a number too large for int64_t sets error.
  // Both give none rather than a partial value.
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

void appendEventsJson(std::string& out, const ChannelJournal& journal, int64_t sinceMs, int64_t nowMs) {
  out += '[';
  bool first = true;
  for (const auto& event : journal.eventsSince(sinceMs, nowMs)) {
    if (!first) out += ',';
    first = false;
    out += "{\"at\":";
    appendJsonInteger(out, event.atMs);
    out += ",\"id\":";
    appendJsonString(out, event.id);
    out += ",\"ch\":";
    appendJsonInteger(out, event.ch);
    out += ",\"text\":";
    appendJsonString(out, event.text);
    out += ",\"line\":";
    appendJsonString(out, event.line);
    out += '}';
  }
  out += ']';
}

void appendAlertsJson(std::string& out, const ChannelJournal& journal) {
  out += '[';
  bool first = true;
  for (const auto& alert : journal.alerts()) {
    if (!first) out += ',';
    first = false;
    out += "{\"id\":";
    appendJsonString(out, alert.id);
    out += ",\"ch\":";
    appendJsonInteger(out, alert.ch);
    out += ",\"severity\":";
    appendJsonString(out, severityName(alert.condition.severity));
    out += ",\"since\":";
    appendJsonInteger(out, alert.condition.sinceMs);
    out += ",\"text\":";
    appendJsonString(out, alert.condition.text);
    out += ",\"line\":";
    appendJsonString(out, alert.line);
    out += '}';
  }
  out += ']';
}

void appendHistoriesJson(std::string& out, const ChannelJournal& journal) {
  out += '{';
  std::string lastId;
  bool anyReceiver = false;
  journal.forEachHistory([&](const std::string& id, int ch, const LevelHistory& levels) {
    // Relies on a receiver's channels arriving one after another: a changed id closes the previous
    // object and opens the next, so an id that came back later would be written as a second key.
    // Channels 1 and 2 of A, then 1 of B, give {"A":{"1":"...","2":"..."},"B":{"1":"..."}}. The
    // flag, not an empty lastId, marks the start, so even an empty first id opens its object.
    if (!anyReceiver || id != lastId) {
      if (anyReceiver) out += "},";
      appendJsonString(out, id);
      out += ":{";
      lastId = id;
      anyReceiver = true;
    } else {
      out += ',';
    }
    appendJsonString(out, std::to_string(ch));
    out += ':';
    appendJsonString(out, levels.base64());
  });
  // Closes the last receiver's object, which no later id did; without histories only the outer {}
  // remains.
  if (anyReceiver) out += '}';
  out += '}';
}

Handler eventsOperation(Services& services) {
  return [&services](const Request& request, Response& response) -> asio::awaitable<void> {
    auto since = sinceParameter(request.query("since"));
    if (!since) {
      writeJSON(response, 400,
                nlohmann::json{{"error", "O parâmetro since deve ser um horário em milissegundos, só com dígitos."}});
      co_return;
    }
    int64_t now = nowMs();
    // The lambda borrows since and now from this coroutine's frame, so it must run before the
    // coroutine ends.
    writeJSONMap(response, 200,
                 {{"events", [&](std::string& out) { appendEventsJson(out, services.channels, *since, now); }}});
    co_return;
  };
}

}  // namespace lintera
