#include "drivers/sennheiser/replies.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/json_record.h"
#include "core/text.h"

namespace lintera::ssc {
namespace {

using Json = nlohmann::json;

// The member `key` of an object; none when there is no object or no such member,
// so lookups chain through missing levels.
const Json* member(const Json* object, const char* key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

const Json* asObject(const Json* value) { return value != nullptr && value->is_object() ? value : nullptr; }

const std::string* asString(const Json* value) {
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// Integers and reals alike: the receiver's numbers are all reals to us.
std::optional<double> asNumber(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Truncated toward zero; a real beyond 64 bits saturates instead of overflowing.
int64_t truncated(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= limit) return std::numeric_limits<int64_t>::max();
  if (value < -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

bool isScanfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// N of a key read as sscanf(key, "<prefix>%d") reads it: the prefix exactly,
// then white space, an optional sign and digits; what follows is ignored. A
// number that does not fit an int names nothing rather than a wrapped channel.
std::optional<int> scanNumberedKey(std::string_view key, std::string_view prefix) {
  if (!key.starts_with(prefix)) return std::nullopt;
  key.remove_prefix(prefix.size());
  while (!key.empty() && isScanfSpace(key.front())) key.remove_prefix(1);
  // from_chars takes a minus sign but not a plus sign.
  if (key.starts_with('+')) {
    key.remove_prefix(1);
    if (key.starts_with('-')) return std::nullopt;
  }
  int number = 0;
  auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
  if (error != std::errc{}) return std::nullopt;
  return number;
}

// EW-DX receivers have two channels ("EWDX2CHD") or four (a product with "4CH"); any other product,
// or one not known yet, the four that the start-up queries ask for.
int channelCount(const Device& dev) { return dev.Model.find("2CH") != std::string::npos ? 2 : 4; }

// The channel N that a key such as "rxN" names, when the receiver can have it: channel 0, negative
// and absurd numbers name nothing, so a reply cannot make channels that are then polled.
std::optional<int> channelNamed(const Device& dev, std::string_view key, std::string_view prefix) {
  auto ch = scanNumberedKey(key, prefix);
  if (!ch || *ch < 1 || *ch > channelCount(dev)) return std::nullopt;
  return ch;
}

void applyReceiverState(Device& dev, const Json& reply, int64_t now) {
  dev.markAlive(now);
  const Json* device = member(&reply, "device");
  if (const std::string* product = asString(member(member(device, "identity"), "product"))) dev.Model = *product;
  if (const std::string* name = asString(member(device, "name"))) dev.Name = *name;
}

// The transaction id that the reply echoes: a whole number at osc.xid.
std::optional<int64_t> echoedXid(const Json& reply) {
  const Json* xid = member(member(&reply, "osc"), "xid");
  if (xid == nullptr || !xid->is_number_integer()) return std::nullopt;
  return xid->get<int64_t>();
}

void applyChannelValues(Device& dev, const Json& reply, int64_t now, std::optional<int64_t> xid, ReplySink& sink) {
  for (const auto& [key, value] : reply.items()) {
    auto ch = channelNamed(dev, key, "rx");
    if (!ch || !value.is_object()) continue;
    auto frequency = asNumber(member(&value, "frequency"));
    const std::string* name = asString(member(&value, "name"));
    Channel& channel = dev.chanOf(*ch);
    channel.Updated = now;
    if (frequency) channel.FreqKHz = truncated(*frequency);
    if (name) channel.Name = std::string(trimSpace(*name));
    // The waiters compare the value as the receiver sent it.
    if (frequency) sink.resolve(*ch, "frequency", *frequency, xid);
    if (name) sink.resolve(*ch, "name", *name, xid);
  }
}

void applyMeters(Device& dev, const Json& meters, int64_t now) {
  for (const auto& [key, value] : meters.items()) {
    auto ch = channelNamed(dev, key, "rx");
    auto rssi = asNumber(member(&value, "rssi"));
    if (!ch || !rssi) continue;
    Channel& channel = dev.chanOf(*ch);
    channel.RSSI = *rssi;
    channel.Updated = now;
  }
}

// Minutes of battery left; the 16-bit top values are the "unknown" and "calculating" marks of
// wireless gear, never a reading (no battery lasts 45 days).
bool isMinutes(std::optional<double> lifetime) {
  constexpr double firstMark = 65533;
  return lifetime && *lifetime >= 0 && *lifetime < firstMark;
}

void applyTransmitters(Device& dev, const Json& mates) {
  for (const auto& [key, value] : mates.items()) {
    auto ch = channelNamed(dev, key, "tx");
    if (!ch) continue;
    // A transmitter without a usable battery object reads as switched off.
    const Json* battery = asObject(member(&value, "battery"));
    auto gauge = asNumber(member(battery, "gauge"));
    auto lifetime = asNumber(member(battery, "lifetime"));
    Channel& channel = dev.chanOf(*ch);
    if (gauge && *gauge >= 0 && *gauge <= 100) {
      channel.Batt = truncated(*gauge);
      channel.BattUnit = "%";
      channel.TxOn = true;
    } else {
      channel.Batt.reset();
      channel.TxOn = false;
    }
    channel.BattMin = isMinutes(lifetime) ? std::optional(truncated(*lifetime)) : std::nullopt;
    // Its warnings come with the battery; a transmitter that is not linked has none.
    channel.Warnings.clear();
    if (const Json* warnings = member(&value, "warnings"); channel.TxOn && warnings && warnings->is_array())
      for (const auto& warning : *warnings)
        if (const std::string* code = asString(&warning); code && !code->empty()) channel.Warnings.push_back(*code);
  }
}

// A switched-off transmitter answers its battery query with an error at that path;
// it reads as switched off, rather than keeping its last reading for ever.
void applyTransmitterErrors(Device& dev, const Json& errors) {
  if (!errors.is_array()) return;
  for (const auto& entry : errors) {
    const Json* mates = asObject(member(&entry, "mates"));
    if (mates == nullptr) continue;
    Json refusedBatteries = Json::object();
    for (const auto& [key, value] : mates->items())
      if (member(&value, "battery") != nullptr) refusedBatteries[key] = value;
    applyTransmitters(dev, refusedBatteries);
  }
}

}  // namespace

std::optional<nlohmann::json> decodeReply(std::string_view datagram) {
  auto reply = Json::parse(lenientJsonText(datagram), nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  return reply;
}

void handleReply(Device& dev, const nlohmann::json& reply, int64_t now, ReplySink& sink) {
  applyReceiverState(dev, reply, now);
  if (!reply.is_object()) return;
  // Refusals go out before the values of the same reply, so a refused waiter is not also confirmed.
  auto xid = echoedXid(reply);
  if (const Json* error = member(member(&reply, "osc"), "error")) {
    sink.resolveErr(*error, xid);
    applyTransmitterErrors(dev, *error);
  }
  applyChannelValues(dev, reply, now, xid, sink);
  if (const Json* meters = asObject(member(&reply, "m"))) applyMeters(dev, *meters, now);
  if (const Json* mates = asObject(member(&reply, "mates"))) applyTransmitters(dev, *mates);
}

}  // namespace lintera::ssc
