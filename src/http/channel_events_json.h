#pragma once
// The channels' events, alerts and level histories as JSON: "/api/events" for the control app,
// and the status page's alerts and charts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/router.h"

namespace lintera {

class ChannelJournal;
struct Services;

// The "since" parameter: milliseconds since the Unix epoch, digits only; absent: 0 (the last hour).
// None when it is something else.
std::optional<int64_t> sinceParameter(const std::optional<std::string>& text);

// [{"at":ms,"id":"...","ch":n,"text":"...","line":"..."}, ...], oldest first.
void appendEventsJson(std::string& out, const ChannelJournal& journal, int64_t sinceMs, int64_t nowMs);
// [{"id":"...","ch":n,"severity":"alert","since":ms,"text":"...","line":"..."}, ...], most severe first.
void appendAlertsJson(std::string& out, const ChannelJournal& journal);
// {"<id>":{"<ch>":"<base64 of the levels>"}}.
void appendHistoriesJson(std::string& out, const ChannelJournal& journal);

// "/api/events?since=<ms>" (read-only).
Handler eventsOperation(Services& services);

}  // namespace lintera
