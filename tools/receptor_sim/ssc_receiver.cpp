#include "receptor_sim/ssc_receiver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "core/json_writer.h"

namespace lintera::sim {
namespace {

using Json = nlohmann::json;
using Path = std::vector<std::string>;

// SSC codes, as the receivers give them.
constexpr int subscriptionTerminates = 310;
constexpr int notUnderstood = 400;
constexpr int forbidden = 403;
constexpr int notFound = 404;
constexpr int notAcceptable = 406;
constexpr int failedDependency = 424;
constexpr int parameterNotFound = 454;
constexpr int notImplemented = 501;

// The longest subscription the receiver takes; a longer lifetime is cut to it.
constexpr std::chrono::seconds longestLifetime{3600};

// Descriptions with digits in them, as real ones have: the code is the first number, not the last.
std::string frequencyNotAcceptable(const SscReceiver& receiver) {
  return "not acceptable: " + std::to_string(receiver.lowKHz) + " to " + std::to_string(receiver.highKHz) +
         " kHz in steps of " + std::to_string(sscStepKHz);
}
constexpr const char* nameNotAcceptable = "not acceptable: 8 characters at most";

// Whole reals as integers (-60, not -60.0), as the receivers write them.
std::string text(const Json& value) { return toJson(value); }

Json coded(int code, const std::string& description) { return Json::array({code, {{"desc", description}}}); }

// An error entry as the receiver words it: the member path down to the leaf [code, {"desc": ...}].
Json errorAt(const Path& path, Json leaf) {
  for (auto key = path.rbegin(); key != path.rend(); ++key) leaf = Json{{*key, std::move(leaf)}};
  return leaf;
}

// Where a value goes in an answer: the path's place, made on the way.
Json& placeOf(Json& root, const Path& path) {
  Json* node = &root;
  for (const auto& key : path) node = &(*node)[key];
  return *node;
}

const Json* memberOf(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A field of a transmitter that is not linked: the receiver answers 424 for it.
bool isUnavailable(const Json& value) { return value.is_discarded(); }

bool holdsUnavailable(const Json& value) {
  if (isUnavailable(value)) return true;
  if (!value.is_object()) return false;
  return std::any_of(value.begin(), value.end(), [](const Json& member) { return holdsUnavailable(member); });
}

// The value without the fields that cannot be given; none when nothing is left.
std::optional<Json> available(const Json& value) {
  if (isUnavailable(value)) return std::nullopt;
  if (!value.is_object()) return value;
  Json kept = Json::object();
  for (const auto& [key, member] : value.items())
    if (auto each = available(member)) kept[key] = std::move(*each);
  if (kept.empty()) return std::nullopt;
  return kept;
}

void markUnavailable(Json& value) {
  if (value.is_object()) {
    for (auto& member : value) markUnavailable(member);
  } else {
    value = Json(Json::value_t::discarded);
  }
}

Json transmitterFields(const SscChannel& channel) {
  Json warnings = Json::array();
  if (channel.batteryGauge < sscLowBatteryGauge) warnings.push_back("LowBattery");
  Json fields = {
      {"battery",
       {{"gauge", channel.batteryGauge}, {"lifetime", channel.batteryLifetime}, {"type", channel.batteryType}}},
      {"type", channel.transmitterType},
      {"warnings", warnings}};
  if (!channel.transmitterOn) markUnavailable(fields);
  return fields;
}

// A Digital 6000 gauge in the steps it reports.
Json batterySteps(const SscChannel& channel) {
  if (!channel.transmitterOn) return Json::array();  // no transmitter: never an empty battery
  const char* gauge = channel.batteryGauge >= 85   ? "100%"
                      : channel.batteryGauge >= 50 ? "70%"
                      : channel.batteryGauge >= 20 ? "30%"
                                                   : "low";
  std::string left = std::to_string(channel.batteryLifetime / 60) + ":" +
                     (channel.batteryLifetime % 60 < 10 ? "0" : "") + std::to_string(channel.batteryLifetime % 60);
  return Json::array({gauge, left});
}

// One byte of the packed meters.
int packed(double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); }

// A channel's row of "mm": RF 1, its peak, RF 2, its peak, diversity 1 and 2, link quality, AF, its
// peak; RF as 2 * dBm + 255, AF as 2 * (dBFS + 128) - 1. Without a transmitter, a row of zeros.
Json packedRow(const SscChannel& channel) {
  if (!channel.transmitterOn) return Json::array({0, 0, 0, 0, 0, 0, 0, 0, 0});
  int rf1 = packed(2 * channel.rssi + 255);
  int rf2 = packed(2 * (channel.rssi - 3) + 255);
  int af = packed(2 * (channel.af + 128) - 1);
  return Json::array({rf1, packed(rf1 + 4), rf2, packed(rf2 + 4), channel.divi == 1 ? 1 : 0, channel.divi == 2 ? 1 : 0,
                      channel.rsqi, af, packed(af + 6)});
}

Json digital6000Warnings(const SscChannel& channel) {
  if (!channel.transmitterOn) return Json::array({"NoLink"});
  Json warnings = Json::array();
  if (channel.batteryGauge < sscLowBatteryGauge) warnings.push_back("LowBattery");
  return warnings;
}

// A Digital 6000 product's tree: no serial (its MAC is unique), a name with the MAC appended, and a
// charger without receive channels.
Json digital6000Tree(const SscReceiver& receiver) {
  Json tree;
  tree["device"]["identity"] = {{"product", receiver.product}, {"vendor", "Sennheiser"}, {"version", receiver.version}};
  tree["device"]["name"] = receiver.name;
  tree["device"]["network"]["ether"]["macs"] = Json::array({"00:1B:66:" + receiver.serial.substr(0, 2) + ":00:01"});
  if (receiver.kind == SscKind::charger) return tree;
  tree["mm"] = Json::array();
  for (std::size_t i = 0; i < receiver.channels.size(); ++i) {
    const SscChannel& channel = receiver.channels[i];
    tree["rx" + std::to_string(i + 1)] = {
        {"active_bank_channel", Json::array({channel.bank, channel.bankChannel})},
        {"active_warnings", digital6000Warnings(channel)},
        {"carrier", channel.frequencyKHz},
        {"name", channel.name},
        {"skx", {{"battery", batterySteps(channel)}, {"type", channel.transmitterOn ? "SKM 6000" : ""}}}};
    tree["mm"].push_back(packedRow(channel));
  }
  return tree;
}

// The member of rxN that holds the tuned frequency.
const char* frequencyKey(const SscReceiver& receiver) {
  return receiver.kind == SscKind::ewdx ? "frequency" : "carrier";
}

// Everything the receiver can be asked for, as one tree of values.
Json valueTree(const SscReceiver& receiver) {
  if (receiver.kind != SscKind::ewdx) return digital6000Tree(receiver);
  Json tree;
  tree["device"]["identity"] = {{"product", receiver.product},
                                {"serial", receiver.serial},
                                {"vendor", "Sennheiser"},
                                {"version", receiver.version}};
  tree["device"]["name"] = receiver.name;
  for (std::size_t i = 0; i < receiver.channels.size(); ++i) {
    const SscChannel& channel = receiver.channels[i];
    std::string number = std::to_string(i + 1);
    tree["rx" + number] = {{"frequency", channel.frequencyKHz}, {"name", channel.name}};
    tree["m"]["rx" + number] = {{"af", channel.af},
                                {"divi", channel.divi},
                                {"rsqi", channel.rsqi},
                                {"rssi", channel.rssi}};
    tree["mates"]["tx" + number] = transmitterFields(channel);
  }
  return tree;
}

bool isValidFrequency(const SscReceiver& receiver, const Json& value) {
  if (!value.is_number_integer()) return false;
  auto kHz = value.get<int64_t>();
  return kHz >= receiver.lowKHz && kHz <= receiver.highKHz && kHz % sscStepKHz == 0;
}

bool isValidName(const Json& value) {
  return value.is_string() && value.get_ref<const std::string&>().size() <= sscNameLength;
}

// The channel of a key "rxN" that the tree holds.
SscChannel& channelOf(SscReceiver& receiver, const std::string& key) {
  std::size_t number = 0;
  std::from_chars(key.data() + 2, key.data() + key.size(), number);
  return receiver.channels.at(number - 1);
}

// One message's effect: the values and errors of its answer, and the receiver as the message
// leaves it, which is kept only when nothing was refused.
struct Answer {
  SscReceiver draft;
  Json tree;
  Json values = Json::object();
  Json errors = Json::array();
  Path path;
  std::vector<SscSubscription> subscriptions;
  bool setsSomething = false;

  void refuse(int code, const std::string& description) { errors.push_back(errorAt(path, coded(code, description))); }
};

void setFrequency(Answer& answer, SscChannel& channel, const Json& requested) {
  if (answer.draft.frequencyAnswer == SscFrequencyAnswer::refuseWithoutCode) {
    answer.errors.push_back(errorAt(answer.path, {{"desc", "locked"}}));
    return;
  }
  if (!isValidFrequency(answer.draft, requested)) {
    answer.refuse(notAcceptable, frequencyNotAcceptable(answer.draft));
    return;
  }
  bool below = answer.draft.frequencyAnswer == SscFrequencyAnswer::tuneOneStepBelow;
  channel.frequencyKHz = requested.get<int64_t>() - (below ? sscStepKHz : 0);
  placeOf(answer.values, answer.path) = channel.frequencyKHz;
}

void setName(Answer& answer, SscChannel& channel, const Json& requested) {
  if (!isValidName(requested)) {
    answer.refuse(notAcceptable, nameNotAcceptable);
    return;
  }
  channel.name = answer.draft.nameReplacement.value_or(requested.get<std::string>());
  placeOf(answer.values, answer.path) = channel.name;
}

// Only the frequency and the name of a channel are set here; every other set is refused.
void set(Answer& answer, const Json& requested) {
  answer.setsSomething = true;
  const Path& path = answer.path;
  bool channelMember = path.size() == 2 && path[0].starts_with("rx") &&
                       (path[1] == frequencyKey(answer.draft) || path[1] == "name");
  if (!channelMember) {
    bool readOnly = path[0] == "m" || path[0] == "mm" || path[0] == "mates" ||
                    (path.size() > 1 && path[1] == "identity") || (path.size() > 1 && path[0].starts_with("rx"));
    if (readOnly)
      answer.refuse(forbidden, "read only");
    else
      answer.refuse(notImplemented, "not implemented");
    return;
  }
  if (answer.draft.ignoresSets) return;
  SscChannel& channel = channelOf(answer.draft, path[0]);
  if (path[1] == frequencyKey(answer.draft))
    setFrequency(answer, channel, requested);
  else
    setName(answer, channel, requested);
}

void get(Answer& answer, const Json& value) {
  if (answer.path[0] == "m" && answer.draft.metersBySubscriptionOnly)
    answer.refuse(forbidden, "subscribe only");
  else if (holdsUnavailable(value))
    answer.refuse(failedDependency, "failed dependency");
  else
    placeOf(answer.values, answer.path) = value;
}

// Each member asked: a null reads it (everything below it, at a node), a value sets it. A path the
// receiver does not have is refused at its first missing node.
void walk(Answer& answer, const Json& asked, const Json& known) {
  for (const auto& [key, member] : asked.items()) {
    answer.path.push_back(key);
    const Json* here = memberOf(known, key);
    // A Digital 6000 answers every part after one that failed with 424: an earlier part failed.
    bool earlierFailed = answer.draft.kind != SscKind::ewdx && !answer.errors.empty();
    if (earlierFailed && !(member.is_object() && here != nullptr))
      answer.refuse(failedDependency, "failed dependency");
    else if (here == nullptr)
      answer.refuse(notFound, "not found");
    else if (member.is_null())
      get(answer, *here);
    else if (member.is_object())
      walk(answer, member, *here);  // below a value, the first key is the missing node
    else
      set(answer, member);
    answer.path.pop_back();
  }
}

// The paths of a subscription: each must be there, with null at its end.
void checkPaths(Answer& answer, const Json& asked, const Json& known) {
  for (const auto& [key, member] : asked.items()) {
    answer.path.push_back(key);
    const Json* here = memberOf(known, key);
    if (here == nullptr && answer.draft.kind != SscKind::ewdx)
      answer.refuse(parameterNotFound, "parameter not found");
    else if (here == nullptr)
      answer.refuse(notFound, "not found");
    else if (member.is_object())
      checkPaths(answer, member, *here);
    else if (!member.is_null())
      answer.refuse(notUnderstood, "bad request");
    answer.path.pop_back();
  }
}

std::chrono::milliseconds milliseconds(const Json& value) {
  if (!value.is_number()) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::clamp<int64_t>(value.get<int64_t>(), 0, 3'600'000));
}

// "#" of one subscription object: what the receiver takes, echoed.
Json takeParameters(SscSubscription& subscription, const Json& asked) {
  Json taken = Json::object();
  if (const Json* lifetime = memberOf(asked, "lifetime"); lifetime != nullptr && lifetime->is_number())
    subscription.lifetime = std::clamp(std::chrono::seconds(lifetime->get<int64_t>()), std::chrono::seconds(1),
                                       longestLifetime);
  if (const Json* min = memberOf(asked, "min")) subscription.min = milliseconds(*min);
  if (const Json* max = memberOf(asked, "max")) subscription.max = milliseconds(*max);
  if (const Json* cancel = memberOf(asked, "cancel"); cancel != nullptr && cancel->is_boolean())
    subscription.cancel = cancel->get<bool>();
  if (subscription.cancel) {
    taken["cancel"] = true;
    return taken;
  }
  if (const Json* count = memberOf(asked, "count"); count != nullptr && count->is_number_integer())
    taken["count"] = *count;
  taken["lifetime"] = subscription.lifetime.count();
  taken["max"] = subscription.max.count();
  taken["min"] = subscription.min.count();
  return taken;
}

// osc.state.subscribe: [{"#":{"lifetime":S,"min":MS,"max":MS},<paths>}, ...]; each object is
// echoed with the parameters taken.
void subscribe(Answer& answer, const Json& entries) {
  if (!entries.is_array()) {
    answer.refuse(notUnderstood, "bad request");
    return;
  }
  Json echoed = Json::array();
  for (const auto& entry : entries) {
    SscSubscription subscription;
    Json paths = entry.is_object() ? entry : Json::object();
    paths.erase("#");
    const Json* parameters = memberOf(entry, "#");
    Json taken = takeParameters(subscription, parameters != nullptr ? *parameters : Json::object());
    if (!entry.is_object() || (paths.empty() && !subscription.cancel)) {
      answer.refuse(notUnderstood, "bad request");
      continue;
    }
    Path above = std::exchange(answer.path, {});
    checkPaths(answer, paths, answer.tree);
    answer.path = std::move(above);
    subscription.paths = paths;
    paths["#"] = std::move(taken);
    echoed.push_back(std::move(paths));
    answer.subscriptions.push_back(std::move(subscription));
  }
  placeOf(answer.values, {"osc", "state", "subscribe"}) = std::move(echoed);
}

// osc.limits: [{"rxN":{"carrier":null}}, ...] answered with each carrier's range and step.
void limits(Answer& answer, const Json& asked) {
  Json answered = Json::array();
  if (!asked.is_array()) {
    answer.refuse(notUnderstood, "bad request");
    return;
  }
  for (const auto& entry : asked) {
    Json ranges = Json::object();
    if (!entry.is_object()) continue;
    for (const auto& [key, member] : entry.items()) {
      if (!key.starts_with("rx") || memberOf(answer.tree, key) == nullptr || !member.is_object() ||
          !member.contains("carrier")) {
        answer.path = Path{"osc", "limits", key};
        answer.refuse(notFound, "not found");
        continue;
      }
      ranges[key]["carrier"] = {{"inc", sscStepKHz}, {"max", answer.draft.highKHz}, {"min", answer.draft.lowKHz}};
    }
    answered.push_back(std::move(ranges));
  }
  placeOf(answer.values, {"osc", "limits"}) = std::move(answered);
}

void answerOsc(Answer& answer, const Json& request) {
  answer.path = {"osc"};
  if (!request.is_object()) {
    answer.refuse(notUnderstood, "bad request");
    return;
  }
  for (const auto& [key, member] : request.items()) {
    if (key == "xid") continue;  // echoed with the whole answer
    answer.path = {"osc", key};
    if (key == "limits" && answer.draft.kind == SscKind::digital6000) {
      limits(answer, member);
      continue;
    }
    if (key != "state" || !member.is_object()) {
      answer.refuse(notFound, "not found");
      continue;
    }
    for (const auto& [part, value] : member.items()) {
      answer.path = {"osc", "state", part};
      if (part == "subscribe")
        subscribe(answer, value);
      else
        answer.refuse(notFound, "not found");
    }
  }
  answer.path.clear();
}

void gather(const Json& asked, const Json& known, Json& values) {
  for (const auto& [key, member] : asked.items()) {
    const Json* here = memberOf(known, key);
    if (here == nullptr) continue;
    if (member.is_object() && here->is_object()) {
      Json below = Json::object();
      gather(member, *here, below);
      if (!below.empty()) values[key] = std::move(below);
    } else if (auto value = available(*here)) {
      values[key] = std::move(*value);
    }
  }
}

void markEnds(Json& paths) {
  for (auto& member : paths) {
    if (member.is_object() && !member.empty())
      markEnds(member);
    else
      member = coded(subscriptionTerminates, "subscription terminates");
  }
}

}  // namespace

SscReceiver emulatedSsc(int channels, const std::string& name) {
  // The product as the receiver names itself: EM 2 Dante or EM 4 Dante.
  SscReceiver receiver;
  receiver.product = channels > 2 ? "EWDX4CHD" : "EWDX2CHD";
  receiver.name = name;
  receiver.lowKHz = 470200;
  receiver.highKHz = 550000;
  for (int ch = 1; ch <= channels; ++ch)
    receiver.channels.push_back({.frequencyKHz = 470200 + 3000 * ch,
                                 .name = "Mic " + std::to_string(ch),
                                 .rssi = -52.5 - 2 * ch,
                                 .transmitterOn = true,
                                 .batteryGauge = 90 - 10 * ch,
                                 .batteryLifetime = 480 - 30 * ch});
  return receiver;
}

SscReceiver emulatedDigital6000(const std::string& product, const std::string& name) {
  SscReceiver receiver;
  receiver.kind = product == "L6000" ? SscKind::charger : SscKind::digital6000;
  receiver.product = product;
  receiver.name = name;
  receiver.lowKHz = 470100;
  receiver.highKHz = 713900;
  receiver.version = "1.1.4.74";
  if (receiver.kind == SscKind::charger) return receiver;
  for (int ch = 1; ch <= 2; ++ch)
    receiver.channels.push_back({.frequencyKHz = 550000 + 3000 * ch,
                                 .name = "D6K " + std::to_string(ch),
                                 .rssi = -50.5 - 2 * ch,
                                 .transmitterOn = true,
                                 .batteryGauge = 95 - 30 * ch,
                                 .batteryLifetime = 330 - 60 * ch,
                                 .af = -24,
                                 .bankChannel = ch});
  return receiver;
}

SscReply respondSsc(SscReceiver& receiver, std::string_view datagram) {
  Json query = Json::parse(datagram, nullptr, false);
  // A message that is no JSON object is not understood as a whole: an error without a path.
  if (!query.is_object()) return {text(Json{{"osc", {{"error", coded(notUnderstood, "bad request")}}}}), {}};

  Answer answer{receiver, valueTree(receiver)};
  const Json* osc = memberOf(query, "osc");
  if (osc != nullptr) answerOsc(answer, *osc);
  Json members = query;
  members.erase("osc");
  walk(answer, members, answer.tree);

  SscReply reply;
  Json answered = answer.values;
  // A message refused in part is refused whole: nothing of it is applied, only the refusal answered.
  if (!answer.errors.empty()) {
    answered = Json{{"osc", {{"error", answer.errors}}}};
  } else {
    receiver = std::move(answer.draft);
    reply.subscriptions = std::move(answer.subscriptions);
  }
  if (answered.empty()) return reply;
  if (answer.setsSomething && receiver.slowSetEvery > 0 && ++receiver.setsAnswered % receiver.slowSetEvery == 0)
    reply.lateBy = receiver.slowSet;
  if (receiver.echoesXid && osc != nullptr && osc->is_object() && osc->contains("xid"))
    answered["osc"]["xid"] = (*osc)["xid"];
  reply.text = text(answered);
  return reply;
}

std::optional<std::string> answerSsc(SscReceiver& receiver, std::string_view datagram) {
  return respondSsc(receiver, datagram).text;
}

nlohmann::json valuesAt(const SscReceiver& receiver, const nlohmann::json& paths) {
  Json values = Json::object();
  gather(paths, valueTree(receiver), values);
  return values;
}

std::string subscriptionEnd(const nlohmann::json& paths) {
  Json ended = paths;
  markEnds(ended);
  return text(Json{{"osc", {{"error", Json::array({ended})}}}});
}

}  // namespace lintera::sim
