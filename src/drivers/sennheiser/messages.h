#pragma once
// The datagrams this program sends to an SSC receiver. Each is one compact JSON
// object with its members in ascending byte order; a query puts null where it
// wants a value, and the receiver answers in the same shape. The probe that the scan
// and add-by-address send, which the registry reads too, is in protocol/probes.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/probes.h"

namespace lintera::ssc {

std::string identityQuery();
std::string channelQuery(int ch);
std::string meterQuery(int ch);
std::string batteryQuery(int ch);

// One subscription to the RF levels of every channel given, for lifetimeSeconds: the receiver
// pushes {"m":{"rxN":{"rssi":...}}} at once and then whenever a level changes, at most once every
// minMs, until the lifetime ends.
std::string meterSubscription(const std::vector<int>& channels, int64_t lifetimeSeconds, int64_t minMs);

// Set messages carry a transaction id (osc.xid) when one is given, which a receiver may echo
// in its answer.
std::string setFrequencyMessage(int ch, int64_t kHz, std::optional<int64_t> xid);
// The name goes out as a JSON string; cleaned names need no escapes.
std::string setNameMessage(int ch, const std::string& name, std::optional<int64_t> xid);

}  // namespace lintera::ssc
