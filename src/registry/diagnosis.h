#pragma once
// One receiver's state as the engineer needs it: what the program saw, its likely cause and what to
// do, chosen from the receiver's record and its traffic alone.

#include <cstdint>
#include <string>

#include "registry/device.h"
#include "registry/traffic.h"

namespace lintera {

struct Diagnosis {
  std::string state;  // a stable key: "normal", "portaRecusada", ...
  std::string title;  // a few words
  std::string seen;   // what the program saw, in sentences
  std::string todo;   // what to do, in sentences
};

// Meter reports come every second where they are asked for: a receiver that answers but has sent
// none for this long has stopped them.
inline constexpr int64_t meterReportsStoppedAfterMs = 10'000;
// Refusals and late answers older than this no longer make the receiver's state.
inline constexpr int64_t recentEventMs = 60 * 60 * 1000;
// Reconnects within the last hour from which the connection counts as unsteady.
inline constexpr unsigned unsteadyReconnects = 3;

// Whether the receiver speaks datagrams (SSC and the other UDP protocols) rather than a TCP connection.
bool speaksDatagrams(const ReceiverFields& receiver);

Diagnosis diagnose(const ReceiverFields& receiver, const Traffic& traffic, int64_t steadyNow);

}  // namespace lintera
