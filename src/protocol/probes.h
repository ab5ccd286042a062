#pragma once
// How the scan and add-by-address learn that a receiver is there, and what the user is told
// when one that should be there does not let us in. The drivers word their own failures
// with the same hints.

#include <string>
#include <string_view>

namespace lintera {

namespace shure {

// A Shure receiver is there when its control port accepts a connection; no byte is exchanged.
// Why one that is there refuses the connection, most of the time: an SLX-D leaves the factory
// with third-party control off.
inline constexpr std::string_view refusedHint =
    "a porta 2202 recusou a conexão (num SLX-D, ative o Controller Access em Advanced Settings)";
// The same setting's other face: an SLX-D+ accepts the connection and ignores every command.
inline constexpr std::string_view silentHint =
    "a porta 2202 aceita a conexão, mas nada é respondido (num SLX-D ou SLX-D+, ative o Controller Access em "
    "Advanced Settings)";

}  // namespace shure

namespace ssc {

// The product entry of the device identity: the 40 bytes that the scan and
// add-by-address send to learn whether an SSC receiver answers at all.
std::string probeMessage();

// The scan's reading of a datagram that comes back: replies are not matched to the probes,
// any that mentions "device" counts. Add-by-address asks one address and takes any answer.
bool answersScanProbe(std::string_view datagram);

// Why an EW-DX may not answer at all, for the user: appended to the texts of silence.
inline constexpr const char* legacyModeHint = "EW-DX com firmware 4 ou mais novo: ative o Legacy Mode no WSM";

}  // namespace ssc

}  // namespace lintera
