#include "protocol/probes.h"

#include <nlohmann/json.hpp>

#include "core/json_writer.h"
#include "protocol/shure/family.h"
#include "protocol/shure/framing.h"

namespace lintera {

namespace shure {

std::optional<Identity> IdentityReading::read(std::string_view frame) {
  std::vector<std::string> words = tokens(frame);
  if (words.size() < 2 || words[0] != "REP") return std::nullopt;
  heard_ = true;
  if (words[1] == "ERR") {
    // In order: the first refuses the model, the second the channel.
    if (++refusals_ < 2) return std::nullopt;
    return Identity::otherDevice;
  }
  if (words[1] == "MODEL" && words.size() >= 3) {
    std::string joined;
    for (std::size_t i = 2; i < words.size(); ++i) joined += (i == 2 ? "" : " ") + words[i];
    model_ = unbrace(joined);
    return &familyOf(model_) != &unknownFamily() ? Identity::receiver : Identity::otherDevice;
  }
  ParsedInt ch = atoi(words[1]);
  if (ch.ok && ch.value == 1 && words.size() >= 3 && (words[2] == "FREQUENCY" || familyByProperty(words[2]) != nullptr))
    return Identity::receiver;
  return std::nullopt;
}

Identity IdentityReading::atEnd() const { return heard_ ? Identity::unclear : Identity::silent; }

std::string notAReceiverText(const std::string& typed, const std::string& model) {
  std::string what = model.empty() ? "" : " (" + model + ")";
  return "o aparelho em " + typed + what + " não é um receptor sem fio";
}

}  // namespace shure

namespace ssc {

std::string probeMessage() {
  nlohmann::json message;
  message["device"]["identity"]["product"] = nullptr;
  return toJson(message);
}

bool answersScanProbe(std::string_view datagram) { return datagram.find("device") != std::string_view::npos; }

}  // namespace ssc

}  // namespace lintera
