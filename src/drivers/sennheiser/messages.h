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
#include "protocol/ssc/family.h"

namespace lintera::ssc {

std::string identityQuery();
// Each in the words of the receiver's family (protocol/ssc/family.h).
std::string channelQuery(int ch, const Family& family = ewdx());
// Digital 6000: the range each channel tunes to (osc/limits).
std::string tuningRangeQuery(const std::vector<int>& channels);
// EW-DX only: Digital 6000 gives its levels to subscribers alone.
std::string meterQuery(int ch);
// The transmitter's battery; on Digital 6000 with the channel's warnings.
std::string batteryQuery(int ch, const Family& family = ewdx());

// One subscription to the levels of every channel given, for lifetimeSeconds: the receiver pushes
// them at once and then whenever a level changes, at most once every minMs, until the lifetime
// ends. EW-DX: {"m":{"rxN":{"rssi":...}}}; Digital 6000: every channel's row of "mm".
std::string meterSubscription(const std::vector<int>& channels, int64_t lifetimeSeconds, int64_t minMs,
                              const Family& family = ewdx());

// Set messages carry a transaction id (osc.xid) when one is given, which a receiver may echo
// in its answer.
std::string setFrequencyMessage(int ch, int64_t kHz, std::optional<int64_t> xid, const Family& family = ewdx());
// The name goes out as a JSON string; cleaned names need no escapes.
std::string setNameMessage(int ch, const std::string& name, std::optional<int64_t> xid);

}  // namespace lintera::ssc
