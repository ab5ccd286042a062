#include "protocol/probes.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "protocol/shure/family.h"
#include "protocol/shure/framing.h"
#include "protocol/ssc/json_member.h"

namespace lintera {

namespace shure {

std::optional<Identity> IdentityReading::read(std::string_view frame) {
  std::vector<std::string> words = tokens(frame);
  if (words.size() < 2 || words[0] != "REP") return std::nullopt;
  heard_ = true;
  if (words[1] == "ERR") {
    // In order: the first refuses the model, the second the channel.
    if (++settled_ < 2) return std::nullopt;
    return Identity::otherDevice;
  }
  if (words[1] == "MODEL" && words.size() >= 3) {
    std::string joined;
    for (std::size_t i = 2; i < words.size(); ++i) joined += (i == 2 ? "" : " ") + words[i];
    model_ = unbrace(joined);
    if (&familyOf(model_) != &unknownFamily()) return Identity::receiver;
    // A model the table does not know yet (a new receiver, or other gear): its first channel tells.
    if (++settled_ < 2) return std::nullopt;
    return Identity::otherDevice;
  }
  // A receive channel has a frequency, or a wireless receiver's words for its transmitter; a
  // channel name alone is no proof: conferencing gear names its channels too.
  ParsedInt ch = atoi(words[1]);
  if (ch.ok && ch.value == 1 && words.size() >= 3 && (words[2] == "FREQUENCY" || familyByProperty(words[2]) != nullptr))
    return Identity::receiver;
  return std::nullopt;
}

Identity IdentityReading::atEnd() const {
  if (!model_.empty()) return Identity::otherDevice;  // named itself, and its channel said nothing of a receiver's
  return heard_ ? Identity::unclear : Identity::silent;
}

std::string notAReceiverText(const std::string& typed, const std::string& model) {
  std::string what = model.empty() ? "" : " (" + model + ")";
  return "o aparelho em " + typed + what + " não é um receptor sem fio";
}

}  // namespace shure

std::string silentSince(int64_t lastSeenMs) {
  std::tm local = localTime(static_cast<std::time_t>(lastSeenMs / 1000));
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return std::string("sem resposta desde ") + time;
}

namespace ssc {

std::string probeMessage() {
  nlohmann::json message;
  message["device"]["identity"]["product"] = nullptr;
  return toJson(message);
}

namespace {

using Json = nlohmann::json;

// The question about the first receive channel's frequency, at that member.
std::string frequencyQuestion(std::string_view key) {
  Json message;
  message["rx1"][std::string(key)] = nullptr;
  return toJson(message);
}

}  // namespace

std::optional<Identity> IdentityReading::read(std::string_view datagram) {
  auto reply = Json::parse(lenientJsonText(datagram), nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  const Json* product = member(member(member(&reply, "device"), "identity"), "product");
  if (product != nullptr && product->is_string() && product_.empty() &&
      !product->get_ref<const std::string&>().empty()) {
    product_ = product->get<std::string>();
    if (familyOfProduct(product_) != nullptr) return Identity::receiver;
    toAsk_ = true;
  }
  // Only the answers to the channel questions, which follow the product, are read from here on.
  if (product_.empty()) return std::nullopt;
  for (const Family* family : {&ewdx(), &digital6000()}) {
    const Json* frequency = member(member(&reply, "rx1"), std::string(family->frequencyKey).c_str());
    if (frequency != nullptr && frequency->is_number()) {
      answeredFamily_ = family;
      return Identity::receiver;
    }
  }
  if (asked_ && member(member(&reply, "osc"), "error") != nullptr && ++refusals_ >= 2) return Identity::otherDevice;
  return std::nullopt;
}

std::vector<std::string> IdentityReading::questions() {
  if (!toAsk_) return {};
  toAsk_ = false;
  asked_ = true;
  return {frequencyQuestion(ewdx().frequencyKey), frequencyQuestion(digital6000().frequencyKey)};
}

Identity IdentityReading::atEnd() const { return product_.empty() ? Identity::silent : Identity::otherDevice; }

std::string unknownProductText(const std::string& receiverLabel, const Family& readAs) {
  return "Modelo que o programa não conhece: " + receiverLabel + ", lido como " + std::string(readAs.name) + ".";
}

}  // namespace ssc

}  // namespace lintera
