/*
 * Turns a receiver's record, its traffic and a ready-made diagnosis into text. receiverReport
 * appends section after section to one string, leaning on familyText, foundText and the time
 * formatters for single values. Those formatters take wall-clock milliseconds and cut them to
 * whole seconds before asking for local time; clockTimeMs then puts the milliseconds back. The
 * code keeps no state and only reads the record, so each report shows the values at the time of
 * the call.
 */
#include "registry/receiver_report.h"

#include <cstdio>
#include <ctime>

#include "core/clock.h"
#include "protocol/brands.h"
#include "protocol/shure/family.h"

namespace lintera {
namespace {

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

// Zero stands for "has not happened". Otherwise the date and time gain the milliseconds:
// clockTimeMs gives "14:07:09.042", whose first 8 characters dateTime has already written, so only
// ".042" is appended.
std::string whenOrNever(int64_t wallMs) {
  return wallMs == 0 ? "nunca" : dateTime(wallMs) + clockTimeMs(wallMs).substr(8);
}

}  // namespace

std::string foundText(Found found) {
  switch (found) {
    case Found::scan:
      return "busca na rede";
    case Found::announcement:
      return "anúncio do receptor";
    case Found::remembered:
      return "lembrado da configuração";
    case Found::typed:
      // A typed address shares the return after the switch, which also covers a value outside the
      // enum.
      break;
  }
  return "endereço digitado";
}

std::string familyText(const ReceiverFields& receiver) {
  // The protocol is tested before the brand, because a receiver that speaks one of these two would
  // otherwise be described by its brand's usual family.
  if (receiver.Protocol == protocols::ewG3G4.name) return "Sennheiser ew G3/G4 (texto por UDP)";
  if (receiver.Protocol == protocols::uhfR.name) return "Shure UHF-R (UDP)";
  if (receiver.Brand == brands::sennheiser.name) return "Sennheiser SSC (EW-DX)";
  if (receiver.Brand != brands::shure.name) return receiver.Brand;
  // The unknown family is recognised by its address, not its contents, so both functions must hand
  // out references to the same object; a copy would slip past this test.
  const auto& family = shure::familyOf(receiver.Model);
  if (&family == &shure::unknownFamily()) return "Shure, família ainda desconhecida";
  return "Shure " + std::string(family.name);
}

std::string clockTimeMs(int64_t wallMs) {
  std::tm local = localTime(static_cast<std::time_t>(wallMs / 1000));
  char text[64];
  // The zero padding matters beyond looks: whenOrNever cuts this text at position 8, which holds
  // only while hours, minutes and seconds take two digits each.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(wallMs % 1000));
  return text;
}

std::string dateTime(int64_t wallMs) {
  std::tm local = localTime(static_cast<std::time_t>(wallMs / 1000));
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Two receivers at one host differ by the port, which is added only when it is not the default for
// the brand and protocol. So fe80::1%eth0 on a non-default port 2203 gives "fe80__1_eth0_2203"
// between the prefix and the time stamp.
std::string reportFileName(const ReceiverFields& receiver, int64_t wallMs) {
  std::string address;
  for (char c : receiver.Host) {
    // Tested byte by byte against ASCII ranges, independent of the locale; a character of several
    // bytes becomes several underscores.
    bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
    address += safe ? c : '_';
  }
  if (receiver.Port != defaultPort(receiver.Brand, receiver.Protocol)) address += "_" + std::to_string(receiver.Port);
  std::tm local = localTime(static_cast<std::time_t>(wallMs / 1000));
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return "receptor-" + address + "-" + stamp + ".txt";
}

std::string receiverReport(const ReportContext& context, const Device& device, const Diagnosis& diagnosis,
                           int64_t steadyNow) {
  // The record must already have its traffic object, as it is dereferenced without a test.
  const Traffic& traffic = *device.traffic;
  const auto& counters = traffic.counters();
  std::string text;
  auto line = [&text](const std::string& label, const std::string& value) { text += label + ": " + value + "\n"; };
  text += "Relatório do receptor " + device.Host + ":" + std::to_string(device.Port) + "\n";
  line("Feito em", dateTime(context.madeAtMs));
  line("Programa", "Quorvex Lintera " + context.version);
  line("Sistema", context.system);
  std::string networks;
  for (const auto& network : context.networks) networks += (networks.empty() ? "" : ", ") + network;
  line("Redes deste computador", networks.empty() ? "nenhuma rede ativa" : networks);

  text += "\nIdentidade\n";
  line("Marca", orDash(device.Brand));
  line("Modelo", orDash(device.Model));
  line("Nome", orDash(device.Name));
  line("Banda", orDash(device.Band));
  line("Firmware", orDash(device.FW));
  line("Endereço e porta", device.Host + ":" + std::to_string(device.Port));
  line("Tomado por", familyText(device));
  line("Encontrado por", foundText(device.found));
  line("Estado", device.Online ? "online" : "sem resposta");
  if (!device.Err.empty()) line("Aviso", device.Err);

  text += "\nDiagnóstico: " + diagnosis.title + "\n" + diagnosis.seen + "\n" + diagnosis.todo + "\n";

  text += "\nContadores desde o início\n";
  line("Enviados",
       std::to_string(counters.out) + " (perguntas de medição: " + std::to_string(counters.meterQuestions) + ")");
  line("Recebidos",
       std::to_string(counters.in) + " (relatórios de medição: " + std::to_string(counters.meterReports) + ")");
  line("Mudanças recusadas", std::to_string(counters.refusals));
  line("Mudanças sem confirmação", std::to_string(counters.unconfirmed));
  line("Respostas tardias", std::to_string(counters.late));
  // The last-hour count is measured against steadyNow, while the other times in the report are
  // wall-clock values; the two must not be swapped.
  line("Reconexões", std::to_string(counters.reconnects) +
                         " (na última hora: " + std::to_string(traffic.reconnectsInLastHour(steadyNow)) + ")");
  line("Ouvido por último", whenOrNever(traffic.lastHeardMs()));
  // Left out while nothing was refused, since there would be no time or text to show.
  if (counters.refusals > 0) line("Última recusa", clockTimeMs(traffic.lastRefusalMs()) + " " + traffic.lastRefusal());

  text += "\nConversa (a mais antiga primeiro; > enviado, < recebido)\n";
  // The direction's own numeric value is the character printed, so the enum's values must stay in
  // step with the marks named in this heading.
  for (const auto& each : traffic.conversation())
    text += clockTimeMs(each.atMs) + " " + static_cast<char>(each.direction) + " " + each.text + "\n";
  // Meter reports are summed up as a count and the latest one, again only if any came.
  if (counters.meterReports > 0)
    text += "Relatórios de medição: " + std::to_string(counters.meterReports) + "; o último às " +
            clockTimeMs(traffic.lastMeterReportMs()) + ": " + traffic.lastMeterReport() + "\n";
  return text;
}

}  // namespace lintera
