/*
 * Builds the JSON text of each query, subscription and change sent to an SSC receiver. Channel
 * numbers become rx or tx keys, and the family decides the frequency key, where the battery sits
 * and how meters are subscribed to. Members may be assigned in any sequence, as nlohmann::json
 * keeps object keys sorted.
 */
#include "drivers/sennheiser/messages.h"

#include <nlohmann/json.hpp>

#include "core/json_writer.h"

namespace lintera::ssc {
namespace {

// Receive channel N is "rxN", the transmitter linked to it "txN".
std::string receiverKey(int ch) { return "rx" + std::to_string(ch); }
std::string transmitterKey(int ch) { return "tx" + std::to_string(ch); }

}  // namespace

std::string identityQuery() {
  nlohmann::json message;
  message["device"]["identity"]["product"] = nullptr;
  message["device"]["name"] = nullptr;
  return toJson(message);
}

std::string channelQuery(int ch, const Family& family) {
  nlohmann::json message;
  // This must be a reference: members set on a copy would not reach the message.
  auto& channel = message[receiverKey(ch)];
  channel[std::string(family.frequencyKey)] = nullptr;
  channel["name"] = nullptr;
  // Families without banks are not asked for this member.
  if (family.banks) channel["active_bank_channel"] = nullptr;
  return toJson(message);
}

std::string tuningRangeQuery(const std::vector<int>& channels) {
  nlohmann::json ranges = nlohmann::json::array();
  // Each channel becomes an object of its own: 1 and 2 give
  // [{"rx1":{"carrier":null}},{"rx2":{"carrier":null}}].
  for (int ch : channels) ranges.push_back({{receiverKey(ch), {{"carrier", nullptr}}}});
  nlohmann::json message;
  message["osc"]["limits"] = std::move(ranges);
  return toJson(message);
}

std::string meterQuery(int ch) {
  nlohmann::json message;
  message["m"][receiverKey(ch)]["rssi"] = nullptr;
  return toJson(message);
}

std::string batteryQuery(int ch, const Family& family) {
  nlohmann::json message;
  // For channel 2 this asks {"rx2":{"active_warnings":null,"skx":{"battery":null}}}; the other
  // shape puts everything under "mates" and "tx2".
  if (family.transmitterUnderChannel) {
    message[receiverKey(ch)]["skx"]["battery"] = nullptr;
    message[receiverKey(ch)]["active_warnings"] = nullptr;
    return toJson(message);
  }
  auto& transmitter = message["mates"][transmitterKey(ch)];
  transmitter["battery"]["gauge"] = nullptr;
  transmitter["battery"]["lifetime"] = nullptr;
  transmitter["warnings"] = nullptr;
  return toJson(message);
}

std::string meterSubscription(const std::vector<int>& channels, int64_t lifetimeSeconds, int64_t minMs,
                              const Family& family) {
  nlohmann::json entry;
  // The lifetime is in seconds, while min and max are in milliseconds.
  entry["#"]["lifetime"] = lifetimeSeconds;
  entry["#"]["min"] = minMs;
  if (family.packedMeters) {
    // Every channel's row comes in one value; a ceiling as well, so that levels that hold still are
    // still seen to be live.
    entry["#"]["max"] = minMs;
    // The channel list plays no part here; the caller picks its channels out of the rows.
    entry["mm"] = nullptr;
  } else {
    // All channels gather under a single "m", so one entry covers them.
    for (int ch : channels) entry["m"][receiverKey(ch)]["rssi"] = nullptr;
  }
  nlohmann::json message;
  // The value is a list even though it holds one entry.
  message["osc"]["state"]["subscribe"] = nlohmann::json::array({entry});
  return toJson(message);
}

std::string setFrequencyMessage(int ch, int64_t kHz, std::optional<int64_t> xid, const Family& family) {
  nlohmann::json message;
  message[receiverKey(ch)][std::string(family.frequencyKey)] = kHz;
  // Without an id no "osc" member is sent at all; with 7, a name change reads
  // {"osc":{"xid":7},"rx1":{"name":"Ana"}}.
  if (xid) message["osc"]["xid"] = *xid;
  return toJson(message);
}

std::string setNameMessage(int ch, const std::string& name, std::optional<int64_t> xid) {
  nlohmann::json message;
  message[receiverKey(ch)]["name"] = name;
  if (xid) message["osc"]["xid"] = *xid;
  return toJson(message);
}

}  // namespace lintera::ssc
