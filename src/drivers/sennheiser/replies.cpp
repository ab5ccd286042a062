#include "drivers/sennheiser/replies.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/json_record.h"
#include "core/text.h"
#include "protocol/ssc/family.h"
#include "protocol/ssc/json_member.h"

namespace lintera::ssc {
namespace {

using Json = nlohmann::json;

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

// As many as the family's product has; a product not known yet, or one the table does not know,
// the four that the start-up queries ask for.
int channelCount(const Device& dev) {
  const Family* family = familyOfProduct(dev.Model);
  return channelCount(family ? *family : ewdx(), dev.Model);
}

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

// Digital 6000: [bank, channel] of the unit's frequency tables.
void applyBankChannel(Channel& channel, const Json* bankChannel) {
  if (bankChannel == nullptr || !bankChannel->is_array() || bankChannel->size() != 2) return;
  auto bank = asNumber(&(*bankChannel)[0]);
  auto number = asNumber(&(*bankChannel)[1]);
  if (bank && number) channel.GroupChan = std::to_string(truncated(*bank)) + "," + std::to_string(truncated(*number));
}

// Digital 6000: the receiver's own warnings of the channel, as it names them.
void applyWarnings(Channel& channel, const Json* warnings) {
  if (warnings == nullptr || !warnings->is_array()) return;
  channel.Warnings.clear();
  for (const auto& warning : *warnings)
    if (warning.is_string()) channel.Warnings.push_back(warning.get<std::string>());
}

// "h:mm" of battery left; "-:--" and anything else is no reading.
std::optional<int64_t> hoursAndMinutes(const Json& text) {
  if (!text.is_string()) return std::nullopt;
  std::string_view value = text.get_ref<const std::string&>();
  auto colon = value.find(':');
  if (colon == std::string_view::npos || value.size() - colon != 3) return std::nullopt;
  int hours = 0;
  int minutes = 0;
  auto [hoursEnd, hoursError] = std::from_chars(value.data(), value.data() + colon, hours);
  auto [minutesEnd, minutesError] = std::from_chars(value.data() + colon + 1, value.data() + value.size(), minutes);
  if (hoursError != std::errc{} || minutesError != std::errc{} || hoursEnd != value.data() + colon ||
      minutesEnd != value.data() + value.size() || hours < 0 || minutes < 0 || minutes > 59)
    return std::nullopt;
  return int64_t{hours} * 60 + minutes;
}

// "100%", "70%", "30%": the gauge's steps; "low" is below its last step, no number of its own.
std::optional<int64_t> batteryPercent(const Json& text) {
  if (!text.is_string()) return std::nullopt;
  std::string_view value = text.get_ref<const std::string&>();
  if (!value.ends_with('%')) return std::nullopt;
  int percent = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size() - 1, percent);
  if (error != std::errc{} || end != value.data() + value.size() - 1 || percent < 0 || percent > 100)
    return std::nullopt;
  return percent;
}

// Digital 6000: rxN/skx/battery is [gauge, "h:mm"] while a transmitter is linked, [] without one
// (no transmitter, never an empty battery).
void applyChannelTransmitter(Channel& channel, const Json* skx) {
  const Json* battery = member(skx, "battery");
  if (battery == nullptr || !battery->is_array()) return;
  if (battery->empty()) {
    channel.TxOn = false;
    channel.Batt.reset();
    channel.BattMin.reset();
    return;
  }
  channel.TxOn = true;
  channel.Batt = batteryPercent((*battery)[0]);
  channel.BattUnit = "%";
  channel.BattMin = battery->size() > 1 ? hoursAndMinutes((*battery)[1]) : std::nullopt;
}

void applyChannelValues(Device& dev, const Json& reply, int64_t now, std::optional<int64_t> xid, ReplySink& sink) {
  for (const auto& [key, value] : reply.items()) {
    auto ch = channelNamed(dev, key, "rx");
    if (!ch || !value.is_object()) continue;
    const std::string* name = asString(member(&value, "name"));
    Channel& channel = dev.chanOf(*ch);
    channel.Updated = now;
    if (name) channel.Name = std::string(trimSpace(*name));
    applyBankChannel(channel, member(&value, "active_bank_channel"));
    applyWarnings(channel, member(&value, "active_warnings"));
    applyChannelTransmitter(channel, asObject(member(&value, "skx")));
    // The families name the tuned frequency each its own way; the waiters know which they asked.
    for (const Family* family : {&ewdx(), &digital6000()}) {
      std::string frequencyKey(family->frequencyKey);
      auto frequency = asNumber(member(&value, frequencyKey.c_str()));
      if (!frequency) continue;
      channel.FreqKHz = truncated(*frequency);
      // The waiters compare the value as the receiver sent it.
      sink.resolve(*ch, frequencyKey, *frequency, xid);
    }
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

// Digital 6000 levels: RF as (v - 255) / 2 dBm, audio as (v + 1) / 2 - 128 dBFS.
double packedRf(double value) { return (value - 255) / 2; }
double packedAudio(double value) { return (value + 1) / 2 - 128; }

// One channel's row of "mm": RF 1, its peak, RF 2, its peak, diversity 1 and 2, link quality, AF, its
// peak. The stronger antenna counts; a row of zeros is no signal, not a live -127.5 dBm.
void applyPackedRow(Channel& channel, const Json& row, int64_t now) {
  constexpr size_t rf1 = 0, rf2 = 2, af = 7, rowLength = 9;
  if (!row.is_array() || row.size() < rowLength) return;
  std::array<std::optional<double>, rowLength> values;
  bool silent = true;
  for (size_t i = 0; i < rowLength; ++i) {
    values[i] = asNumber(&row[i]);
    if (!values[i]) return;
    silent = silent && *values[i] == 0;
  }
  channel.Updated = now;
  if (silent) {
    channel.RSSI.reset();
    channel.Audio.reset();
    return;
  }
  channel.RSSI = packedRf(std::max(*values[rf1], *values[rf2]));
  channel.Audio = packedAudio(*values[af]);
}

// "mm" holds a row per channel: a list, the first row channel 1, or rows under rxN.
void applyPackedMeters(Device& dev, const Json& packed, int64_t now) {
  if (packed.is_array()) {
    for (size_t i = 0; i < packed.size(); ++i) {
      int ch = int(i) + 1;
      if (ch <= channelCount(dev) && packed[i].is_array()) applyPackedRow(dev.chanOf(ch), packed[i], now);
    }
    return;
  }
  if (!packed.is_object()) return;
  for (const auto& [key, row] : packed.items()) {
    auto ch = channelNamed(dev, key, "rx");
    if (ch && row.is_array()) applyPackedRow(dev.chanOf(*ch), row, now);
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

// osc.limits: [{"rxN":{"carrier":{"min":kHz,"max":kHz,"inc":kHz}}}, ...], each channel's range.
void applyTuningRanges(const Device& dev, const Json& limits, ReplySink& sink) {
  if (!limits.is_array()) return;
  for (const auto& entry : limits) {
    if (!entry.is_object()) continue;
    for (const auto& [key, value] : entry.items()) {
      auto ch = channelNamed(dev, key, "rx");
      const Json* carrier = asObject(member(&value, "carrier"));
      auto min = asNumber(member(carrier, "min"));
      auto max = asNumber(member(carrier, "max"));
      auto step = asNumber(member(carrier, "inc"));
      if (ch && min && max && step && *min <= *max && *step > 0)
        sink.tuningRange(*ch, {truncated(*min), truncated(*max), truncated(*step)});
    }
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
  if (const Json* limits = member(member(&reply, "osc"), "limits")) applyTuningRanges(dev, *limits, sink);
  applyChannelValues(dev, reply, now, xid, sink);
  if (const Json* meters = asObject(member(&reply, "m"))) applyMeters(dev, *meters, now);
  if (const Json* packed = member(&reply, "mm")) applyPackedMeters(dev, *packed, now);
  if (const Json* mates = asObject(member(&reply, "mates"))) applyTransmitters(dev, *mates);
}

}  // namespace lintera::ssc
