#include "receptor_sim/ssc_receiver.h"

#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

namespace lintera::sim {
namespace {

using Json = nlohmann::json;

// SSC error codes, as the receivers give them.
constexpr int notUnderstood = 400;
constexpr int forbidden = 403;
constexpr int notFound = 404;
constexpr int notAcceptable = 406;
constexpr int failedDependency = 424;

// Descriptions with digits in them, as real ones have: the code is the first number, not the last.
constexpr const char* frequencyNotAcceptable = "not acceptable: 470200 to 550000 kHz in steps of 25";
constexpr const char* nameNotAcceptable = "not acceptable: 8 characters at most";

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

void answerFrequencySet(const SscReceiver& receiver, const std::string& key, SscChannel& channel, const Json& requested,
                        Json& channelValues, Json& errors) {
  if (receiver.frequencyAnswer == SscFrequencyAnswer::refuseWithoutCode) {
    errors.push_back(errorEntry(key, {{"frequency", {{"desc", "locked"}}}}));
    return;
  }
  if (!isValidFrequency(receiver, requested)) {
    errors.push_back(errorEntry(key, {{"frequency", coded(notAcceptable, frequencyNotAcceptable)}}));
    return;
  }
  bool below = receiver.frequencyAnswer == SscFrequencyAnswer::tuneOneStepBelow;
  channel.frequencyKHz = requested.get<int64_t>() - (below ? sscStepKHz : 0);
  channelValues["frequency"] = channel.frequencyKHz;
}

void answerNameSet(const SscReceiver& receiver, const std::string& key, SscChannel& channel, const Json& requested,
                   Json& channelValues, Json& errors) {
  if (!isValidName(requested)) {
    errors.push_back(errorEntry(key, {{"name", coded(notAcceptable, nameNotAcceptable)}}));
    return;
  }
  channel.name = receiver.nameReplacement.value_or(requested.get<std::string>());
  channelValues["name"] = channel.name;
}

void answerChannel(SscReceiver& receiver, const std::string& key, const Json& request, Json& values, Json& errors) {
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
    const SscChannel* channel = channelAt(receiver, key, "rx");
    if (channel == nullptr)
      errors.push_back(errorEntry("m", {{key, coded(notFound, "not found")}}));
    else if (receiver.metersBySubscriptionOnly)
      errors.push_back(errorEntry("m", {{key, coded(forbidden, "subscribe only")}}));
    else
      values["m"][key]["rssi"] = channel->rssi;
  }
}

// The channels of m.rxN entries that the receiver has.
void subscribedChannels(SscReceiver& receiver, const Json& meters, std::vector<int>& channels) {
  if (!meters.is_object()) return;
  for (const auto& [key, meter] : meters.items())
    if (const SscChannel* channel = channelAt(receiver, key, "rx"))
      channels.push_back(static_cast<int>(channel - receiver.channels.data()) + 1);
}

// osc.state.subscribe: [{"#":{"lifetime":S},"m":{"rxN":{"rssi":null}}}, ...], echoed as it came.
std::optional<SscSubscription> answerSubscribe(SscReceiver& receiver, const Json& entries, Json& values) {
  if (!entries.is_array()) return std::nullopt;
  SscSubscription subscription{{}, sscDefaultLifetime};
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    if (auto lifetime = entry.find("#"); lifetime != entry.end() && lifetime->is_object()) {
      auto seconds = lifetime->find("lifetime");
      if (seconds != lifetime->end() && seconds->is_number() && seconds->get<double>() >= 1)
        subscription.lifetime = std::chrono::seconds(static_cast<int64_t>(seconds->get<double>()));
    }
    if (auto meters = entry.find("m"); meters != entry.end())
      subscribedChannels(receiver, *meters, subscription.channels);
  }
  values["osc"]["state"]["subscribe"] = entries;
  return subscription;
}

std::optional<SscSubscription> answerOsc(SscReceiver& receiver, const Json& request, Json& values, Json& errors) {
  std::optional<SscSubscription> subscription;
  if (!request.is_object()) return subscription;
  for (const auto& [key, member] : request.items()) {
    if (key == "xid") continue;  // echoed with the whole answer
    auto subscribe = member.is_object() ? member.find("subscribe") : member.end();
    if (key == "state" && subscribe != member.end())
      subscription = answerSubscribe(receiver, *subscribe, values);
    else
      errors.push_back(errorEntry("osc", {{key, coded(notFound, "not found")}}));
  }
  return subscription;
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
  // The product as the receiver names itself: EM 2 Dante or EM 4 Dante.
  SscReceiver receiver{channels > 2 ? "EWDX4CHD" : "EWDX2CHD", name, 470200, 550000, {}};
  for (int ch = 1; ch <= channels; ++ch)
    receiver.channels.push_back({.frequencyKHz = 470200 + 3000 * ch,
                                 .name = "Mic " + std::to_string(ch),
                                 .rssi = -52.5 - 2 * ch,
                                 .transmitterOn = true,
                                 .batteryGauge = 90 - 10 * ch,
                                 .batteryLifetime = 480 - 30 * ch});
  return receiver;
}

SscReply respondSsc(SscReceiver& receiver, std::string_view datagram) {
  auto text = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  Json query = Json::parse(datagram, nullptr, false);
  // A message that is no JSON object is not understood as a whole: an error without a path.
  if (!query.is_object()) return {text(Json{{"osc", {{"error", coded(notUnderstood, "bad request")}}}}), std::nullopt};

  SscReply reply;
  Json values = Json::object();
  Json errors = Json::array();
  for (const auto& [key, request] : query.items()) {
    if (key == "device")
      answerDevice(receiver, request, values);
    else if (key == "m")
      answerMeters(receiver, request, values, errors);
    else if (key == "mates")
      answerTransmitters(receiver, request, values, errors);
    else if (key == "osc")
      reply.subscription = answerOsc(receiver, request, values, errors);
    else
      answerChannel(receiver, key, request, values, errors);
  }
  // A receiver that refuses part of a message reports only the refusal.
  Json answer = errors.empty() ? values : Json{{"osc", {{"error", errors}}}};
  if (answer.empty()) return reply;
  auto osc = query.find("osc");
  if (receiver.echoesXid && osc != query.end() && osc->is_object() && osc->contains("xid"))
    answer["osc"]["xid"] = (*osc)["xid"];
  reply.text = text(answer);
  return reply;
}

std::optional<std::string> answerSsc(SscReceiver& receiver, std::string_view datagram) {
  return respondSsc(receiver, datagram).text;
}

std::optional<std::string> meterPush(const SscReceiver& receiver, const std::vector<int>& channels) {
  Json values = Json::object();
  for (int ch : channels)
    if (ch >= 1 && static_cast<std::size_t>(ch) <= receiver.channels.size())
      values["m"]["rx" + std::to_string(ch)]["rssi"] = receiver.channels[ch - 1].rssi;
  if (values.empty()) return std::nullopt;
  return values.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lintera::sim
