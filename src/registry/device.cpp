/*
 * Keeps a receiver's record usable for the rest of the program: it finds or makes channels, copies
 * the record for display, notes signs of life and puts lists in order. Both sortForListing
 * overloads share one template and differ only in how they reach the fields.
 */
#include "registry/device.h"

#include <algorithm>
#include <array>
#include <optional>

#include <boost/asio/ip/address.hpp>

#include "core/clock.h"
#include "core/host_port.h"
#include "protocol/brands.h"

namespace lintera {
namespace {

// The four bytes of an IPv4 host (also in its IPv6-mapped form), or none.
std::optional<std::array<unsigned char, 4>> ipv4Bytes(const std::string& host) {
  // With an error code a host name yields none; without it make_address would throw.
  boost::system::error_code error;
  auto address = boost::asio::ip::make_address(host, error);
  if (error) return std::nullopt;
  if (address.is_v4()) return address.to_v4().to_bytes();
  if (address.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_bytes();
  return std::nullopt;
}

// IPv4 receivers come first, among themselves by address; the rest follow by ID, which keeps the
// order consistent when both kinds are present. Each host is read once, not in every comparison.
template <class Item, class FieldsOf>
void sortInListOrder(std::vector<Item>& items, FieldsOf fieldsOf) {
  std::vector<std::optional<std::array<unsigned char, 4>>> addresses;
  addresses.reserve(items.size());
  for (const auto& item : items) addresses.push_back(ipv4Bytes(fieldsOf(item).Host));
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions rather than items, since the comparison still reads items and addresses by
  // their original index; the items are moved only afterwards.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const auto& ipA = addresses[a];
    const auto& ipB = addresses[b];
    if (ipA.has_value() != ipB.has_value()) return ipA.has_value();
    if (ipA && *ipA != *ipB) return *ipA < *ipB;
    return fieldsOf(items[a]).ID < fieldsOf(items[b]).ID;
  });
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace

// The number is set only on insertion. The reference stays valid while other channels are added,
// as std::map does not move its elements.
Channel& Device::chanOf(int ch) {
  auto [it, inserted] = Chans.try_emplace(ch);
  if (inserted) it->second.Ch = ch;
  return it->second;
}

// Port 0 never counts as the default and is written out.
std::string Device::addr() const {
  if (Port != 0 && Port == defaultPort(Brand, Protocol)) return Host;
  return joinHostPort(Host, Port);
}

// Copies only the shared fields and the channels, in number order; driver, stop signal and traffic
// stay with the live record.
DeviceView Device::snapshot() const {
  DeviceView view{static_cast<const ReceiverFields&>(*this), {}};
  view.Channels.reserve(Chans.size());
  for (const auto& [number, channel] : Chans) view.Channels.push_back(channel);
  return view;
}

// Sets both clocks together, and drops the last error, since a receiver that is heard is online
// again.
void Device::markAlive(int64_t now) {
  LastSeen = now;
  HeardMs = steadyMs();
  Online = true;
  Err.clear();
}

void sortForListing(std::vector<DeviceView>& views) {
  sortInListOrder(views, [](const DeviceView& view) -> const ReceiverFields& { return view; });
}

void sortForListing(std::vector<std::shared_ptr<const Device>>& records) {
  sortInListOrder(records, [](const std::shared_ptr<const Device>& record) -> const ReceiverFields& { return *record; });
}

}  // namespace lintera
