#include "receptor_sim/ssc_receiver.h"

#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

namespace lintera::sim {
namespace {

using Json = nlohmann::json;

// SSC error codes.
constexpr int notFound = 404;
constexpr int outOfRange = 416;
constexpr int failedDependency = 424;

// An error entry as the receiver words it: the member path, then [code, description].
Json errorEntry(const std::string& key, Json detail) { return Json{{key, std::move(detail)}}; }
Json coded(int code, const char* description) { return Json::array({code, {{"desc", description}}}); }

bool isValidFrequency(const SscReceiver& receiver, const Json& value) {
  if (!value.is_number_integer()) return false;
  auto kHz = value.get<int64_t>();
  return kHz >= receiver.lowKHz && kHz <= receiver.highKHz && kHz % sscStepKHz == 0;
}

bool isValidName(const Json& value) {
  return value.is_string() && value.get_ref<const std::string&>().size() <= sscNameLength;
}

// Channel N of "rxN" or "txN"; none for another key or a channel the receiver lacks.
SscChannel* channelAt(SscReceiver& receiver, const std::string& key, std::string_view prefix) {
  std::string_view text = key;
  if (!text.starts_with(prefix)) return nullptr;
  text.remove_prefix(prefix.size());
  std::size_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size() || number < 1 || number > receiver.channels.size())
    return nullptr;
  return &receiver.channels[number - 1];
}

void answerDevice(const SscReceiver& receiver, const Json& request, Json& values) {
  if (!request.is_object()) return;
  if (request.contains("identity")) values["device"]["identity"]["product"] = receiver.product;
  if (request.contains("name")) values["device"]["name"] = receiver.name;
}

void answerFrequencySet(const SscReceiver& receiver, const std::string& key, SscChannel& channel,
                        const Json& requested, Json& channelValues, Json& errors) {
  if (receiver.frequencyAnswer == SscFrequencyAnswer::refuseWithoutCode) {
    errors.push_back(errorEntry(key, {{"frequency", {{"desc", "locked"}}}}));
    return;
  }
  if (!isValidFrequency(receiver, requested)) {
    errors.push_back(errorEntry(key, {{"frequency", coded(outOfRange, "out of range")}}));
    return;
  }
  bool below = receiver.frequencyAnswer == SscFrequencyAnswer::tuneOneStepBelow;
  channel.frequencyKHz = requested.get<int64_t>() - (below ? sscStepKHz : 0);
  channelValues["frequency"] = channel.frequencyKHz;
}

void answerNameSet(const SscReceiver& receiver, const std::string& key, SscChannel& channel, const Json& requested,
                   Json& channelValues, Json& errors) {
  if (!isValidName(requested)) {
    errors.push_back(errorEntry(key, {{"name", coded(outOfRange, "out of range")}}));
    return;
  }
  channel.name = receiver.nameReplacement.value_or(requested.get<std::string>());
  channelValues["name"] = channel.name;
}

void answerChannel(SscReceiver& receiver, const std::string& key, const Json& request, Json& values,
                   Json& errors) {
  SscChannel* channel = channelAt(receiver, key, "rx");
  if (channel == nullptr || !request.is_object()) {
    errors.push_back(errorEntry(key, coded(notFound, "not found")));
    return;
  }
  Json channelValues = Json::object();
  if (auto frequency = request.find("frequency"); frequency != request.end()) {
    if (frequency->is_null())
      channelValues["frequency"] = channel->frequencyKHz;
    else if (!receiver.ignoresSets)
      answerFrequencySet(receiver, key, *channel, *frequency, channelValues, errors);
  }
  if (auto name = request.find("name"); name != request.end()) {
    if (name->is_null())
      channelValues["name"] = channel->name;
    else if (!receiver.ignoresSets)
      answerNameSet(receiver, key, *channel, *name, channelValues, errors);
  }
  if (!channelValues.empty()) values[key] = channelValues;
}

void answerMeters(SscReceiver& receiver, const Json& request, Json& values, Json& errors) {
  if (!request.is_object()) return;
  for (const auto& [key, meter] : request.items()) {
    if (const SscChannel* channel = channelAt(receiver, key, "rx"))
      values["m"][key]["rssi"] = channel->rssi;
    else
      errors.push_back(errorEntry("m", {{key, coded(notFound, "not found")}}));
  }
}

void answerTransmitters(SscReceiver& receiver, const Json& request, Json& values, Json& errors) {
  if (!request.is_object()) return;
  for (const auto& [key, transmitter] : request.items()) {
    const SscChannel* channel = channelAt(receiver, key, "tx");
    if (channel == nullptr)
      errors.push_back(errorEntry("mates", {{key, coded(notFound, "not found")}}));
    else if (!channel->transmitterOn)
      errors.push_back(errorEntry("mates", {{key, {{"battery", coded(failedDependency, "failed dependency")}}}}));
    else
      values["mates"][key]["battery"] = {{"gauge", channel->batteryGauge}, {"lifetime", channel->batteryLifetime}};
  }
}

}  // namespace

SscReceiver emulatedSsc(int channels, const std::string& name) {
  SscReceiver receiver{channels > 2 ? "EW-DX EM 4" : "EW-DX EM 2", name, 470200, 550000, {}};
  for (int ch = 1; ch <= channels; ++ch)
    receiver.channels.push_back({.frequencyKHz = 470200 + 3000 * ch,
                                 .name = "Mic " + std::to_string(ch),
                                 .rssi = -52.5 - 2 * ch,
                                 .transmitterOn = true,
                                 .batteryGauge = 90 - 10 * ch,
                                 .batteryLifetime = 480 - 30 * ch});
  return receiver;
}

std::optional<std::string> answerSsc(SscReceiver& receiver, std::string_view datagram) {
  Json query = Json::parse(datagram, nullptr, false);
  if (!query.is_object()) return std::nullopt;

  Json values = Json::object();
  Json errors = Json::array();
  for (const auto& [key, request] : query.items()) {
    if (key == "device")
      answerDevice(receiver, request, values);
    else if (key == "m")
      answerMeters(receiver, request, values, errors);
    else if (key == "mates")
      answerTransmitters(receiver, request, values, errors);
    else
      answerChannel(receiver, key, request, values, errors);
  }
  auto text = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  // A receiver that refuses part of a message reports only the refusal.
  if (!errors.empty()) return text(Json{{"osc", {{"error", errors}}}});
  if (values.empty()) return std::nullopt;
  return text(values);
}

}  // namespace lintera::sim
