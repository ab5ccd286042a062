#pragma once
// The datagrams this program sends to an SSC receiver. Each is one compact JSON
// object with its members in ascending byte order; a query puts null where it
// wants a value, and the receiver answers in the same shape.

#include <cstdint>
#include <string>

namespace lintera::ssc {

// The product entry of the device identity: the 40 bytes that the scan and
// add-by-address send to learn whether an SSC receiver answers at all.
std::string probeMessage();

std::string identityQuery();
std::string channelQuery(int ch);
std::string meterQuery(int ch);
std::string batteryQuery(int ch);

std::string setFrequencyMessage(int ch, int64_t kHz);
// The name goes out as a JSON string; cleaned names need no escapes.
std::string setNameMessage(int ch, const std::string& name);

}  // namespace lintera::ssc
