#include "support/fake_ssc.h"

#include <array>
#include <charconv>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lintera::testing {
namespace asio = boost::asio;
using asio::ip::udp;
using Json = nlohmann::json;

namespace {

constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);
constexpr int64_t lowestKHz = 470200;
constexpr int64_t highestKHz = 1999000;
constexpr int64_t stepKHz = 25;

// An error entry as the receiver words it: the member path, then [code, description].
Json errorEntry(const std::string& key, Json detail) { return Json{{key, std::move(detail)}}; }
Json coded(int code, const char* description) { return Json::array({code, {{"desc", description}}}); }

bool isValidFrequency(const Json& value) {
  if (!value.is_number_integer()) return false;
  auto kHz = value.get<int64_t>();
  return kHz >= lowestKHz && kHz <= highestKHz && kHz % stepKHz == 0;
}

std::string junkDatagram(FakeSsc::Junk junk) {
  // Every kind carries a device name, so a program that took it in would show "JUNK".
  const std::string object = R"({"device":{"name":"JUNK"}})";
  switch (junk) {
    case FakeSsc::Junk::jsonArray:
      return "[" + object + "]";
    case FakeSsc::Junk::jsonString:
      return Json(object).dump();
    case FakeSsc::Junk::oversized: {
      const std::string head = R"({"device":{"name":"JUNK"},"pad":")";
      const std::string tail = R"("})";
      return head + std::string(9000 - head.size() - tail.size(), 'x') + tail;
    }
    case FakeSsc::Junk::notJson:
      return object + "\x01\xff\xfe";
    case FakeSsc::Junk::none:
      break;
  }
  return "";
}

}  // namespace

FakeSsc::FakeSsc()
    : channels_{{548000, "VOX 1", -62.5, true, 80, 315}, {600000, "VOX 2", -71, false, 0, 0}},
      socket_(io_, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
  port_ = socket_.local_endpoint().port();
  asio::co_spawn(io_, serve(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

FakeSsc::~FakeSsc() {
  asio::post(io_, [this] { socket_.close(); });
  thread_.join();
}

std::string FakeSsc::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeSsc::setSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void FakeSsc::setJunk(Junk junk) {
  std::lock_guard lock(mutex_);
  junk_ = junk;
}

void FakeSsc::setFrequencyAnswer(FrequencyAnswer answer) {
  std::lock_guard lock(mutex_);
  frequencyAnswer_ = answer;
}

void FakeSsc::setIgnoresSets(bool ignores) {
  std::lock_guard lock(mutex_);
  ignoresSets_ = ignores;
}

void FakeSsc::setNameReplacement(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  nameReplacement_ = std::move(name);
}

void FakeSsc::setTransmitterOn(int ch, bool on) {
  std::lock_guard lock(mutex_);
  ChannelState& channel = channels_.at(ch - 1);
  channel.transmitterOn = on;
  channel.batteryGauge = on ? 45 : 0;
  channel.batteryLifetime = on ? 170 : 0;
}

std::vector<std::string> FakeSsc::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t FakeSsc::receivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

asio::awaitable<void> FakeSsc::serve() {
  std::array<char, 65536> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket_.async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (!socket_.is_open()) co_return;
    if (error) continue;
    if (auto answer = answerTo(std::string(buffer.data(), count)))
      co_await socket_.async_send_to(asio::buffer(*answer), sender, nothrow);
  }
}

std::optional<std::string> FakeSsc::answerTo(const std::string& datagram) {
  std::lock_guard lock(mutex_);
  received_.push_back(datagram);
  if (silent_) return std::nullopt;
  if (junk_ != Junk::none) return junkDatagram(junk_);
  Json query = Json::parse(datagram, nullptr, false);
  if (!query.is_object()) return std::nullopt;

  Json values = Json::object();
  Json errors = Json::array();
  for (const auto& [key, request] : query.items()) {
    if (key == "device") answerDevice(request, values);
    else if (key == "m") answerMeters(request, values, errors);
    else if (key == "mates") answerTransmitters(request, values, errors);
    else answerChannel(key, request, values, errors);
  }
  // A receiver that refuses part of a message reports only the refusal.
  if (!errors.empty()) return Json{{"osc", {{"error", errors}}}}.dump();
  if (values.empty()) return std::nullopt;
  return values.dump();
}

void FakeSsc::answerDevice(const Json& request, Json& values) const {
  if (request.contains("identity")) values["device"]["identity"]["product"] = "EW-DX EM 2";
  if (request.contains("name")) values["device"]["name"] = "PALCO";
}

void FakeSsc::answerChannel(const std::string& key, const Json& request, Json& values, Json& errors) {
  ChannelState* channel = channelAt(key, "rx");
  if (channel == nullptr || !request.is_object()) {
    errors.push_back(errorEntry(key, coded(404, "not found")));
    return;
  }
  Json channelValues = Json::object();
  if (auto frequency = request.find("frequency"); frequency != request.end()) {
    if (frequency->is_null())
      channelValues["frequency"] = channel->frequencyKHz;
    else if (!ignoresSets_)
      answerFrequencySet(key, *channel, *frequency, channelValues, errors);
  }
  if (auto name = request.find("name"); name != request.end()) {
    if (name->is_string() && !ignoresSets_) channel->name = nameReplacement_.value_or(name->get<std::string>());
    if (name->is_null() || (name->is_string() && !ignoresSets_)) channelValues["name"] = channel->name;
  }
  if (!channelValues.empty()) values[key] = channelValues;
}

void FakeSsc::answerFrequencySet(const std::string& key, ChannelState& channel, const Json& requested,
                                 Json& channelValues, Json& errors) const {
  if (frequencyAnswer_ == FrequencyAnswer::refusalWithoutCode) {
    errors.push_back(errorEntry(key, {{"frequency", {{"desc", "locked"}}}}));
    return;
  }
  if (!isValidFrequency(requested)) {
    errors.push_back(errorEntry(key, {{"frequency", coded(416, "out of range")}}));
    return;
  }
  channel.frequencyKHz = requested.get<int64_t>() - (frequencyAnswer_ == FrequencyAnswer::offBy25kHz ? stepKHz : 0);
  channelValues["frequency"] = channel.frequencyKHz;
}

void FakeSsc::answerMeters(const Json& request, Json& values, Json& errors) const {
  for (const auto& [key, meter] : request.items()) {
    if (const ChannelState* channel = channelAt(key, "rx"))
      values["m"][key]["rssi"] = channel->rssi;
    else
      errors.push_back(errorEntry("m", {{key, coded(404, "not found")}}));
  }
}

void FakeSsc::answerTransmitters(const Json& request, Json& values, Json& errors) const {
  for (const auto& [key, transmitter] : request.items()) {
    const ChannelState* channel = channelAt(key, "tx");
    if (channel == nullptr)
      errors.push_back(errorEntry("mates", {{key, coded(404, "not found")}}));
    else if (!channel->transmitterOn)
      errors.push_back(errorEntry("mates", {{key, {{"battery", coded(424, "failed dependency")}}}}));
    else
      values["mates"][key]["battery"] = {{"gauge", channel->batteryGauge}, {"lifetime", channel->batteryLifetime}};
  }
}

FakeSsc::ChannelState* FakeSsc::channelAt(const std::string& key, const char* prefix) {
  return const_cast<ChannelState*>(std::as_const(*this).channelAt(key, prefix));
}

const FakeSsc::ChannelState* FakeSsc::channelAt(const std::string& key, const char* prefix) const {
  std::string_view text = key;
  if (!text.starts_with(prefix)) return nullptr;
  text.remove_prefix(std::string_view(prefix).size());
  size_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size() || number < 1 || number > channels_.size())
    return nullptr;
  return &channels_[number - 1];
}

}  // namespace lintera::testing
