#pragma once
// The emulator's command line: which receivers to run where, and how they misbehave.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receptor_sim/faults.h"
#include "receptor_sim/shure_dialect.h"

namespace lintera::sim {

// ADDRESS[:PORT][xCOUNT]: COUNT consecutive IPv4 addresses from ADDRESS, on one port.
struct Place {
  uint32_t firstAddress = 0;     // host byte order
  std::optional<uint16_t> port;  // none: the brand's own port
  uint32_t count = 1;

  bool covers(uint32_t address, uint16_t onPort) const;
};

struct ReceiverGroup {
  std::optional<ShureFamily> shure;  // none: an SSC receiver, an ew G3/G4 rack or a UHF-R
  Place place;
  std::string digital6000;  // the SSC product of a Digital 6000 group (EM6000, EM6000-Dante, L6000); empty: EW-DX
  std::optional<std::string> ewgModel;  // an ew G3/G4 rack of that model
  bool uhfr = false;                    // a Shure UHF-R: «* ... *» frames over UDP
};

inline constexpr const char* ewG4Model = "EM 300-500 G4";
inline constexpr const char* ewG3Model = "EM 500 G3";

// controlOff: third-party control switched off, which SLX-D+ shows as silence and the others as refusal.
enum class FaultKind { silent, refuse, controlOff, drop, delay, process, garbage, stall, refuseMeters, metersStop };

struct FaultSwitch {
  FaultKind kind;
  int amount = 0;  // seconds for drop, milliseconds for delay, process, stall and meters-stop
  Place place;
};

struct SimSettings {
  std::vector<ReceiverGroup> receivers;
  std::vector<FaultSwitch> faults;
  int channels = 2;
  std::chrono::milliseconds meterInterval{0};       // 0: at the rate each connection asks for
  std::chrono::milliseconds pushInterval{0};        // Shure changes of their own; 0: none
  std::chrono::milliseconds frontPanelInterval{0};  // Shure channels retuned at the front panel; 0: never
  int slots = 0;                                    // Shure connections at once; 0: any number
  bool sscEchoesXid = true;                         // EW-DX answers carry the request's osc.xid
  bool sscMetersBySubscriptionOnly = false;         // EW-DX meters refuse a GET; subscriptions push them
  bool movingLevels = false;                        // RF and audio levels wander as on a working stage
  int sscSlowSetEvery = 0;                          // every Nth set an EW-DX answers is answered late; 0: none
  std::chrono::milliseconds sscSlowSet{0};          // that much late
  int ewgSlowSetEvery = 0;                          // the same for ew G3/G4 racks
  std::chrono::milliseconds ewgSlowSet{0};
  // UHF-R receivers answer to this port of the asking computer; none: to the port the request came from.
  std::optional<uint16_t> uhfrReplyPort;
  bool log = false;
  // How the receivers make themselves known on the network (not on loopback, which
  // carries no multicast to anyone who would listen).
  bool announceShure = true;      // SLP announcements of every Shure receiver
  bool answerMdns = true;         // multicast DNS answers for every EW-DX's SSC service
  bool mdnsAddressApart = false;  // the EW-DX's address only to a question for it
  std::chrono::milliseconds announceEvery{3000};
};

// The group's port: the one given, else its brand's own.
uint16_t portOf(const ReceiverGroup& group);

// The faults that the switches set on the receiver at that address and port, of that Shure
// family (none: an EW-DX).
Faults faultsAt(const std::vector<FaultSwitch>& switches, uint32_t address, uint16_t port,
                std::optional<ShureFamily> shure = std::nullopt);

struct CommandLine {
  enum class Outcome { run, help, invalid } outcome = Outcome::run;
  SimSettings settings;
  std::string complaint;  // for invalid
};

CommandLine parseCommandLine(const std::vector<std::string>& args);
std::string usageText();

}  // namespace lintera::sim
