#pragma once
// The datagrams this program sends to an SSC receiver. Each is one compact JSON
// object with its members in ascending byte order; a query puts null where it
// wants a value, and the receiver answers in the same shape.

#include <cstdint>
#include <optional>
#include <string>

namespace lintera::ssc {

// The product entry of the device identity: the 40 bytes that the scan and
// add-by-address send to learn whether an SSC receiver answers at all.
std::string probeMessage();

std::string identityQuery();
std::string channelQuery(int ch);
std::string meterQuery(int ch);
std::string batteryQuery(int ch);

// A subscription to channel ch's RF level for lifetimeSeconds: the receiver pushes
// it as {"m":{"rxN":{"rssi":...}}} until the lifetime ends.
std::string meterSubscription(int ch, int64_t lifetimeSeconds);

// Set messages carry a transaction id (osc.xid) when one is given, which a receiver may echo
// in its answer.
std::string setFrequencyMessage(int ch, int64_t kHz, std::optional<int64_t> xid);
// The name goes out as a JSON string; cleaned names need no escapes.
std::string setNameMessage(int ch, const std::string& name, std::optional<int64_t> xid);

// Why an EW-DX may not answer at all, for the user: appended to the texts of silence.
inline constexpr const char* legacyModeHint = "EW-DX com firmware 4 ou mais novo: ative o Legacy Mode no WSM";

}  // namespace lintera::ssc
