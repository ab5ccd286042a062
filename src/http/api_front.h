#pragma once
// What every control-app request passes through: CORS, preflight, pairing check,
// and the JSON reading and writing that the operations share.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "http/router.h"

namespace lintera {

struct Services;

void cors(Response& response, const Request& request);
void writeJSON(Response& response, int status, const nlohmann::ordered_json& value);
void writeJSON(Response& response, int status, const nlohmann::json& value);
// An answer built as a map, written straight into the body.
void writeJSONMap(Response& response, int status, std::initializer_list<MapMember> members);
// Reads the request's JSON body into the record's fields.
Error body(const Request& request, const std::vector<JsonField>& fields);

// The handler for an API route: CORS first, preflight, then the pairing check when required.
Handler handle(Services& services, bool requiresCode, Handler operation);

// The greeting: whether the code the control app holds is the right one.
Handler hello(Services& services);

}  // namespace lintera
