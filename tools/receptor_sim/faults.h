#pragma once
// The ways an emulated receiver can misbehave, switched per receiver.

#include <chrono>

namespace lintera::sim {

struct Faults {
  bool silent = false;  // takes every command in, answers nothing
  bool refuse = false;  // its port refuses: TCP connections are reset, UDP gets "port unreachable" (also what an
                        // SLX-D does with third-party control off)
  std::chrono::seconds dropEvery{0};        // closes every open connection this often (TCP only); 0: never
  std::chrono::milliseconds delay{0};       // every answer leaves this late
  std::chrono::milliseconds processing{0};  // each command takes this long, one after the other (TCP only)
  bool garbage = false;                     // bytes that mean nothing come before every answer
  std::chrono::milliseconds stall{0};       // every twentieth command of a connection takes this long (TCP only)
  bool refuseMeters = false;                // Shure: «SET n METER_RATE» answered «REP ERR», no meter frames
  // Shure: meter frames stop for good this long after the first, while every command is still
  // answered (a QLX-D's metering lock-up); 0: never
  std::chrono::milliseconds metersStopAfter{0};
};

}  // namespace lintera::sim
