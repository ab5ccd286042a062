#include "protocol/probes.h"

#include <nlohmann/json.hpp>

#include "core/json_writer.h"

namespace lintera::ssc {

std::string probeMessage() {
  nlohmann::json message;
  message["device"]["identity"]["product"] = nullptr;
  return toJson(message);
}

bool answersScanProbe(std::string_view datagram) { return datagram.find("device") != std::string_view::npos; }

}  // namespace lintera::ssc
