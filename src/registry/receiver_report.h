#pragma once
// What a receiver's own page and its report for support say about it, in Portuguese: how it was
// found, the family the program took it for, and the whole report as plain text.

#include <cstdint>
#include <string>
#include <vector>

#include "registry/device.h"
#include "registry/diagnosis.h"

namespace lintera {

// "busca na rede", "anúncio do receptor", "endereço digitado", "lembrado da configuração".
std::string foundText(Found found);
// The family whose words the program speaks to it: "Shure ULX-D", "Sennheiser SSC (EW-DX)", ...
std::string familyText(const ReceiverFields& receiver);
// "HH:MM:SS.mmm" in this computer's time zone.
std::string clockTimeMs(int64_t wallMs);
// "AAAA-MM-DD HH:MM:SS" in this computer's time zone.
std::string dateTime(int64_t wallMs);

// What the report says about the program and this computer.
struct ReportContext {
  std::string version;
  std::string system;
  std::vector<std::string> networks;
  int64_t madeAtMs = 0;  // wall clock
};

// The report for support. It holds what the receiver and the program said, never the pairing code,
// which the receiver never sees.
std::string receiverReport(const ReportContext& context, const Device& device, const Diagnosis& diagnosis,
                           int64_t steadyNow);

// "receptor-<address>-AAAA-MM-DD-HHMMSS.txt", the address made safe for a file name.
std::string reportFileName(const ReceiverFields& receiver, int64_t wallMs);

}  // namespace lintera
