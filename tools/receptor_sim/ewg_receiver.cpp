/*
 * Turns one datagram of text records into a reply, working on an EwgReceiver that the caller owns.
 * respondEwg splits the datagram and hands each record to Answering, which changes the receiver at
 * once and collects the reply text, the push asked for and the first error. Changes to the name or
 * frequency go through configurationChanged, whose counter the server compares to decide when to
 * send configurationRecords again. The meter records are built afresh from the same state at each
 * call, so they show whatever was set last.
 */
#include "receptor_sim/ewg_receiver.h"

#include "protocol/ew_g/records.h"

namespace lintera::sim {
namespace {

constexpr int largestRequest = 1500;  // longer requests are dropped unanswered
// The counter runs 0 to 999 and then starts again at 0, so compare it for difference, not for
// order.
constexpr int configCountWrap = 1000;
constexpr size_t longestName = 8;

std::string record(std::string_view keyword, const std::string& parameters) {
  return ewg::commandRecord(keyword, parameters);
}

std::string frequencyRecord(const EwgReceiver& receiver) {
  return record("Frequency", std::to_string(receiver.kHz) + " " + std::to_string(receiver.bank) + " " +
                                 std::to_string(receiver.chan));
}

std::string errorRecord(int code, const char* text) { return std::to_string(code) + ": " + text + "\r"; }

void configurationChanged(EwgReceiver& receiver) {
  receiver.configCount = (receiver.configCount + 1) % configCountWrap;
}

bool withinBands(const EwgReceiver& receiver, int64_t kHz) {
  // The frequency must lie on a band's raster, counted from its lower edge: with 516000 to 558000
  // in steps of 25, 518200 passes (2200 is 88 steps) and 518210 does not.
  for (const auto& band : receiver.bands)
    if (kHz >= band.minKHz && kHz <= band.maxKHz && (kHz - band.minKHz) % band.stepKHz == 0) return true;
  return false;
}

// Each record's answer; an error goes into `error` (the first one only is sent).
struct Answering {
  EwgReceiver& receiver;
  EwgReply reply;
  std::string error;

  void fail(int code, const char* text) {
    if (error.empty()) error = errorRecord(code, text);
  }

  void push(const ewg::Record& request) {
    auto values = ewg::parameters(request.rest);
    if (values.size() != 3) return fail(1040, "Wrong parameter count [ Push <timeout> <cycle> <mode> ]");
    auto seconds = ewg::wholeNumber(values[0]);
    auto cycle = ewg::wholeNumber(values[1]);
    auto mode = ewg::wholeNumber(values[2]);
    if (!seconds || !cycle || !mode) return fail(1010, "Bad parameter");
    // The cycle must be a multiple of 100 ms because the server looks at its pushes only that
    // often; 250 is refused. A cycle of 0 is accepted and brings no cyclic records.
    if (*seconds < 0 || *seconds > 300 || *cycle < 0 || *cycle > 60000 || *cycle % 100 != 0 || *mode < 0 || *mode > 7)
      return fail(1020, "Out of range");
    reply.text += record("Push", std::string(request.rest));
    reply.push = EwgPush{*seconds, *cycle, *mode};
    // A push of 0 seconds lapses at once, so an odd mode here asks for the configuration a single
    // time.
    if (*seconds == 0 && (*mode & 1) != 0) reply.configurationNow = true;
  }

  void name(const ewg::Record& request) {
    if (!request.rest.empty()) {
      // Set before the value is checked, so a refused set still counts towards the server's late
      // answers.
      reply.setsSomething = true;
      if (request.rest.size() > longestName) return fail(1020, "Out of range [ 1..8 characters ]");
      receiver.name = std::string(request.rest);
      configurationChanged(receiver);
    }
    // A query and an accepted set get the same echo; a refused set has returned above and adds
    // only its error.
    reply.text += record("Name", receiver.name);
  }

  void frequency(const ewg::Record& request) {
    if (!request.rest.empty()) {
      reply.setsSomething = true;
      auto values = ewg::parameters(request.rest);
      if (values.size() != 1) return fail(1040, "Wrong parameter count [ Frequency <kHz> ]");
      auto kHz = ewg::wholeNumber(values[0]);
      if (!kHz) return fail(1010, "Bad parameter");
      if (!withinBands(receiver, *kHz)) return fail(1020, "Out of range [ see RfConfig ]");
      receiver.kHz = *kHz;
      // A frequency set directly belongs to no bank, so the earlier bank and channel must not be
      // reported with it.
      receiver.bank = 0;
      receiver.chan = 0;
      configurationChanged(receiver);
    }
    reply.text += frequencyRecord(receiver);
  }

  void rfConfig() {
    std::string bands;
    for (const auto& band : receiver.bands)
      bands += (bands.empty() ? "" : " ") + std::to_string(band.minKHz) + " " + std::to_string(band.maxKHz) + " " +
               std::to_string(band.stepKHz);
    reply.text += record("RfConfig", bands);
  }
};

}  // namespace

EwgReceiver emulatedEwg(const std::string& model, const std::string& address) {
  EwgReceiver receiver;
  receiver.model = model;
  // A made-up MAC address that follows the emulated address.
  receiver.id = "00:1B:66:" + address.substr(address.rfind('.') + 1);
  receiver.name = "Rack";
  receiver.kHz = 518200;
  receiver.bank = 1;
  receiver.chan = 1;
  receiver.bands = {{516000, 558000, 25}};
  receiver.rfPercent = 60;
  receiver.afPercent = 45;
  return receiver;
}

EwgReply respondEwg(EwgReceiver& receiver, std::string_view datagram) {
  // Holds the receiver by reference, so a later record in the datagram sees what an earlier one
  // changed.
  Answering answering{receiver, {}, {}};
  if (datagram.size() > largestRequest) return {};
  for (const auto& request : ewg::splitRecords(datagram)) {
    if (request.keyword == "Push")
      answering.push(request);
    else if (request.keyword == "Name")
      answering.name(request);
    else if (request.keyword == "Frequency")
      answering.frequency(request);
    else if (request.keyword == "RfConfig" && request.rest.empty())
      answering.rfConfig();
    else
      answering.fail(ewg::unknownKeyword, "Unknown keyword");
  }
  // Checked after the records have been handled: their changes stay, and this error is dropped if
  // one was noted before. An empty datagram is no error.
  if (!datagram.empty() && datagram.back() != '\r' && datagram.back() != '\n') answering.fail(1050, "Missing CR");
  EwgReply reply = std::move(answering.reply);
  // The error goes last, behind the answers of the records that succeeded.
  reply.text += answering.error;
  return reply;
}

std::string cyclicRecords(const EwgReceiver& receiver) {
  bool on = receiver.transmitterOn;
  int rf = on ? receiver.rfPercent : 0;
  std::string warnings;
  for (const auto& warning : receiver.warnings) warnings += (warnings.empty() ? "" : " ") + warning;
  return record("RF1", std::to_string(rf) + " " + std::to_string(rf) + " 1") +
         record("RF2", std::to_string(rf) + " " + std::to_string(rf) + " 0") +
         record("States", std::string("0 ") + (on ? "1" : "0")) +
         record("RF", std::to_string(rf) + " 1 " + (on ? "1" : "0")) +
         record("AF", std::to_string(on ? receiver.afPercent : 0) + " " + std::to_string(on ? receiver.afPercent : 0) +
                          " 0") +
         record("Bat", on ? std::to_string(receiver.batteryPercent) : "?") +
         record("Msg", warnings.empty() ? "OK" : warnings) + record("Config", std::to_string(receiver.configCount));
}

std::string configurationRecords(const EwgReceiver& receiver) {
  return record("Name", receiver.name) + frequencyRecord(receiver) + record("Squelch", "5") + record("AfOut", "0") +
         record("Equalizer", "0") + record("Mute", "0");
}

// Leaves the configuration counter alone: the change shows in the next cyclic records and triggers
// no configuration push.
void switchTransmitter(EwgReceiver& receiver, bool on) { receiver.transmitterOn = on; }

void renameOnUnit(EwgReceiver& receiver, const std::string& name) {
  receiver.name = name;
  configurationChanged(receiver);
}

}  // namespace lintera::sim
