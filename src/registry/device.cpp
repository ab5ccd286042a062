#include "registry/device.h"

#include <algorithm>
#include <array>
#include <optional>

#include <boost/asio/ip/address.hpp>

#include "core/host_port.h"

namespace lintera {
namespace {

template <typename T>
nlohmann::ordered_json optionalJson(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// The four bytes of an IPv4 host (also in its IPv6-mapped form), or none.
std::optional<std::array<unsigned char, 4>> ipv4Bytes(const std::string& host) {
  boost::system::error_code error;
  auto address = boost::asio::ip::make_address(host, error);
  if (error) return std::nullopt;
  if (address.is_v4()) return address.to_v4().to_bytes();
  if (address.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_bytes();
  return std::nullopt;
}

}  // namespace

Channel& Device::chanOf(int ch) {
  auto [it, inserted] = Chans.try_emplace(ch);
  if (inserted) it->second.Ch = ch;
  return it->second;
}

std::string Device::addr() const {
  if ((Brand == "Shure" && Port == 2202) || (Brand == "Sennheiser" && Port == 45)) return Host;
  return joinHostPort(Host, Port);
}

DeviceView Device::snapshot() const {
  DeviceView view{static_cast<const ReceiverFields&>(*this), {}};
  view.Channels.reserve(Chans.size());
  for (const auto& [number, channel] : Chans) view.Channels.push_back(channel);
  return view;
}

void Device::markAlive(int64_t now) {
  LastSeen = now;
  Online = true;
  Err.clear();
}

bool listedBefore(const DeviceView& a, const DeviceView& b) {
  // IPv4 receivers come first, among themselves by address; the rest follow by ID,
  // which keeps the order consistent when both kinds are present.
  auto ipA = ipv4Bytes(a.Host);
  auto ipB = ipv4Bytes(b.Host);
  if (ipA && ipB) {
    if (*ipA != *ipB) return *ipA < *ipB;
    return a.ID < b.ID;
  }
  if (ipA.has_value() != ipB.has_value()) return ipA.has_value();
  return a.ID < b.ID;
}

nlohmann::ordered_json channelJson(const Channel& c) {
  nlohmann::ordered_json j;
  j["ch"] = c.Ch;
  j["name"] = c.Name;
  j["freqKHz"] = c.FreqKHz;
  if (!c.GroupChan.empty()) j["groupChan"] = c.GroupChan;
  j["rssi"] = optionalJson(c.RSSI);
  j["audio"] = optionalJson(c.Audio);
  j["batt"] = optionalJson(c.Batt);
  j["battUnit"] = c.BattUnit;
  j["battMin"] = optionalJson(c.BattMin);
  j["txModel"] = c.TxModel;
  j["txOn"] = c.TxOn;
  j["updated"] = c.Updated;
  return j;
}

nlohmann::ordered_json deviceViewJson(const DeviceView& v) {
  nlohmann::ordered_json j;
  j["id"] = v.ID;
  j["host"] = v.Host;
  j["port"] = v.Port;
  j["brand"] = v.Brand;
  j["model"] = v.Model;
  j["name"] = v.Name;
  j["band"] = v.Band;
  j["fw"] = v.FW;
  j["online"] = v.Online;
  j["error"] = v.Err;
  j["lastSeen"] = v.LastSeen;
  j["channels"] = nlohmann::ordered_json::array();
  for (const auto& channel : v.Channels) j["channels"].push_back(channelJson(channel));
  return j;
}

nlohmann::ordered_json deviceListJson(const std::vector<DeviceView>& views) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& view : views) list.push_back(deviceViewJson(view));
  return list;
}

}  // namespace lintera
