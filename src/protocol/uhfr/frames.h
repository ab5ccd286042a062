#pragma once
// UHF-R framing without I/O: the «* ... *» frames of one datagram, the requests the
// program sends, and the models known by their announcement's device class.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::uhfr {

// The frames of one datagram, their stars and outer spaces removed. Each datagram stands
// alone: a frame cut off at its end is dropped, and text before its first star is the tail
// of a frame cut off before it, so that star closes it rather than opens one.
std::vector<std::string_view> framesOf(std::string_view datagram);

// «* GET 1 CHAN_NAME *»
std::string getRequest(int ch, std::string_view item);
// Meter reports of the channel every steps × 30 ms: «* METER 1 ALL 034 *».
std::string meterRequest(int ch, int steps);
std::string meterStop(int ch);
// The steps (of about 30 ms) asked for an interval: never faster than it, at most 999.
int meterSteps(int64_t intervalMs);

// What the scan and add-by-address send to learn whether a UHF-R answers at that address.
std::string probeRequest();
// Whether the datagram holds a report: the answer of a UHF-R receiver.
bool holdsReport(std::string_view datagram);

// A model that announces itself with that device class («cd:» of its SLP message, case
// ignored); empty for any other.
std::string_view modelOfDeviceClass(std::string_view deviceClass);
// Receive channels of the model: UR4S 1, UR4D 2; one not known may have two.
int channelCount(std::string_view model);

}  // namespace lintera::uhfr
