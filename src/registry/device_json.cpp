/*
 * Writes receivers and channels as JSON by appending to a string the caller owns, without building
 * a tree in between. A copied view and a live record go through the same template, so both give
 * the same fields in the same order.
 */
#include "registry/device_json.h"

#include <optional>

#include "core/json_writer.h"

namespace lintera {
namespace {

// Room for a receiver's fields and for a channel's, a little more than names of
// ordinary length take, so that a list is written without growing its text.
constexpr size_t bytesPerReceiver = 320;
constexpr size_t bytesPerChannel = 256;

// The key is appended as it stands, with its quotes, colon and leading brace or comma, so only the
// value is escaped. This holds for all the helpers below.
void appendString(std::string& out, const char* key, const std::string& value) {
  out += key;
  appendJsonString(out, value);
}

void appendInteger(std::string& out, const char* key, int64_t value) {
  out += key;
  appendJsonInteger(out, value);
}

void appendBool(std::string& out, const char* key, bool value) {
  out += key;
  out += value ? "true" : "false";
}

// A missing reading is written as null rather than left out, so the key is present either way and
// a reading of 0 stays distinct from none.
void appendOptional(std::string& out, const char* key, const std::optional<double>& value) {
  out += key;
  if (value)
    appendJsonNumber(out, *value);
  else
    out += "null";
}

void appendOptional(std::string& out, const char* key, const std::optional<int64_t>& value) {
  out += key;
  if (value)
    appendJsonInteger(out, *value);
  else
    out += "null";
}

// A receiver's fields, then its channels in order, whether they are a copy's list or a record's map.
template <class Channels, class ChannelOf>
void appendReceiverJson(std::string& out, const ReceiverFields& v, const Channels& channels, ChannelOf channelOf) {
  // The first key opens the object and the "]}" at the end closes the channel list and the object;
  // a field put before this one would have to take over the brace.
  appendString(out, "{\"id\":", v.ID);
  appendString(out, ",\"host\":", v.Host);
  appendInteger(out, ",\"port\":", v.Port);
  appendString(out, ",\"brand\":", v.Brand);
  appendString(out, ",\"model\":", v.Model);
  appendString(out, ",\"name\":", v.Name);
  appendString(out, ",\"band\":", v.Band);
  appendString(out, ",\"fw\":", v.FW);
  appendBool(out, ",\"online\":", v.Online);
  appendString(out, ",\"error\":", v.Err);
  appendInteger(out, ",\"lastSeen\":", v.LastSeen);
  out += ",\"channels\":[";
  bool first = true;
  for (const auto& each : channels) {
    if (!first) out += ',';
    first = false;
    appendChannelJson(out, channelOf(each));
  }
  out += "]}";
}

}  // namespace

// groupChan is the one key left out when empty. Warnings and the per-antenna and per-slot values
// are not written.
void appendChannelJson(std::string& out, const Channel& c) {
  appendInteger(out, "{\"ch\":", c.Ch);
  appendString(out, ",\"name\":", c.Name);
  appendInteger(out, ",\"freqKHz\":", c.FreqKHz);
  if (!c.GroupChan.empty()) appendString(out, ",\"groupChan\":", c.GroupChan);
  appendOptional(out, ",\"rssi\":", c.RSSI);
  appendOptional(out, ",\"audio\":", c.Audio);
  appendOptional(out, ",\"batt\":", c.Batt);
  appendString(out, ",\"battUnit\":", c.BattUnit);
  appendOptional(out, ",\"battMin\":", c.BattMin);
  appendString(out, ",\"txModel\":", c.TxModel);
  appendBool(out, ",\"txOn\":", c.TxOn);
  appendInteger(out, ",\"updated\":", c.Updated);
  out += '}';
}

void appendDeviceViewJson(std::string& out, const DeviceView& view) {
  appendReceiverJson(out, view, view.Channels, [](const Channel& channel) -> const Channel& { return channel; });
}

// Writes straight from the live records, sparing a snapshot of each.
void appendDeviceListJson(std::string& out, const std::vector<std::shared_ptr<const Device>>& records) {
  size_t room = 2;
  // Two receivers with four channels each make 2 + 2 * (320 + 4 * 256) = 2690 bytes, the 2 being
  // the brackets. It is only an estimate: longer names make the string grow as usual.
  for (const auto& record : records) room += bytesPerReceiver + bytesPerChannel * record->Chans.size();
  out.reserve(out.size() + room);
  out += '[';
  for (const auto& record : records) {
    // Comparing addresses works because the loop variable is a reference into the vector; a copy
    // would never equal the front.
    if (&record != &records.front()) out += ',';
    // The pair type must match the map's exactly, const int included. With a plain int key the
    // entry would be converted to a temporary, and the returned reference would dangle.
    appendReceiverJson(out, *record, record->Chans,
                       [](const std::pair<const int, Channel>& entry) -> const Channel& { return entry.second; });
  }
  out += ']';
}

}  // namespace lintera
