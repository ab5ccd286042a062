/*
 * Compares what a channel shows now with what the last look stored of it, and turns the
 * differences into event texts and a list of ongoing conditions. channelChanges passes one
 * SeenChannel through the looks in a fixed order; they compare against the old values before
 * storing the new ones. An event is told once, at the change, whereas a condition stays in the
 * SeenChannel until its kind is cleared. receiverSilent drops the passing state when the receiver
 * goes quiet but keeps the settings that later comparisons need.
 */
#include "registry/channel_events.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/quoted.h"
#include "core/units.h"
#include "registry/receiver_label.h"

namespace lintera {
namespace {

// How far a reading must climb past a mark before the state eases.
constexpr int64_t barsMargin = 1;
constexpr int64_t percentMargin = 5;
constexpr int64_t minutesMargin = 10;
// With the default floor of -90 dBm, lost RF counts as back from -85 dBm.
constexpr double rfBackMarginDb = 5;

// Worsening takes effect at the mark itself, easing only above mark plus margin. With percent
// marks 30 and 15 and margin 5, a battery falling to 30 becomes low, stays low up to 35 and is
// normal at 36; one that reached 15 stays critical up to 20 and is low at 21. The critical test
// must come first, since a critical value also passes the test for low.
BatteryState stateOf(int64_t value, int64_t low, int64_t critical, int64_t margin, BatteryState before) {
  if (value <= critical || (before == BatteryState::critical && value <= critical + margin))
    return BatteryState::critical;
  if (value <= low || (before != BatteryState::normal && value <= low + margin)) return BatteryState::low;
  return BatteryState::normal;
}

// Pads the minutes to two digits: 65 becomes "1h05", 45 becomes "0h45".
std::string runTime(int64_t minutes) {
  std::string rest = std::to_string(minutes % 60);
  return std::to_string(minutes / 60) + "h" + (rest.size() < 2 ? "0" : "") + rest;
}

// Gives for example "3/5", or "80%, 3h05 restantes" when the run time is known too; empty when the
// receiver reports neither.
std::string batteryReading(const Channel& channel) {
  std::string reading;
  if (channel.Batt) reading = std::to_string(*channel.Batt) + (channel.BattUnit == "bars" ? "/5" : "%");
  if (channel.BattMin) reading += (reading.empty() ? "" : ", ") + runTime(*channel.BattMin) + " restantes";
  return reading;
}

// Rounds to the nearest whole number, halves away from zero: -87.5 reads "-88 dBm".
std::string dbm(double value) { return std::to_string(static_cast<int>(std::lround(value))) + " dBm"; }

// Keeps at most one condition per kind, so clearCondition with the same kind ends it. since counts
// only for a new condition or a changed severity; otherwise the first start stays.
void setCondition(SeenChannel& seen, const std::string& kind, Severity severity, std::string text, int64_t since) {
  for (auto& condition : seen.conditions)
    if (condition.kind == kind) {
      // The same condition goes on with the reading of the moment; a change of severity starts anew.
      if (condition.severity != severity) condition.sinceMs = since;
      condition.severity = severity;
      condition.text = std::move(text);
      return;
    }
  seen.conditions.push_back({kind, severity, since, std::move(text)});
}

void clearCondition(SeenChannel& seen, const std::string& kind) {
  std::erase_if(seen.conditions, [&](const ChannelCondition& condition) { return condition.kind == kind; });
}

void lookAtTransmitter(SeenChannel& seen, const Channel& now, int64_t nowMs, std::vector<std::string>& events) {
  // On the first look seen.txOn is only a default, so a difference from it is no event.
  if (seen.known && now.TxOn != seen.txOn) events.push_back(now.TxOn ? "transmissor ligado" : "transmissor desligado");
  if (!now.TxOn && (!seen.known || seen.txOn))
    setCondition(seen, "transmissor", Severity::information, "transmissor desligado", nowMs);
  if (now.TxOn) clearCondition(seen, "transmissor");
  seen.txOn = now.TxOn;
}

// Tells an event only when the state changes, but renews the condition's text at each look while
// the battery is low or critical, so that the reading shown stays current.
void lookAtBattery(SeenChannel& seen, const Channel& now, int64_t nowMs, const AlertThresholds& thresholds,
                   std::vector<std::string>& events) {
  BatteryState state = batteryState(now, seen.battery, thresholds);
  // Most looks find a good battery as before: nothing to write then.
  if (state == BatteryState::normal && seen.battery == BatteryState::normal) return;
  std::string reading = batteryReading(now);
  std::string withReading = reading.empty() ? "" : " (" + reading + ")";
  if (state != seen.battery) {
    // Easing from critical to low comes through here as well and is told as "bateria fraca".
    if (state == BatteryState::critical)
      events.push_back("bateria crítica" + withReading);
    else if (state == BatteryState::low)
      events.push_back("bateria fraca" + withReading);
    else if (now.TxOn)  // switched off, the transmitter event says it all
      events.push_back("bateria normal de novo" + withReading);
  }
  if (state == BatteryState::normal)
    clearCondition(seen, "bateria");
  else if (state == BatteryState::critical)
    setCondition(seen, "bateria", Severity::alert, "bateria crítica" + withReading, nowMs);
  else
    setCondition(seen, "bateria", Severity::warning, "bateria fraca" + withReading, nowMs);
  seen.battery = state;
}

// RF is lost only after staying below the floor for rfLostSeconds. With the defaults, readings
// under -90 dBm from 10000 ms on give the event at 13000 ms. One reading at or above the floor
// restarts the count.
void lookAtRf(SeenChannel& seen, const Channel& now, int64_t nowMs, const AlertThresholds& thresholds,
              std::vector<std::string>& events) {
  double floor = static_cast<double>(thresholds.rfFloorDbm);
  if (!now.TxOn || !now.RSSI) {
    // No transmitter, no RF to lose: the transmitter's own event tells what happened.
    seen.rfWeakSinceMs = 0;
    seen.rfLost = false;
    clearCondition(seen, "rf");
    return;
  }
  double rssi = *now.RSSI;
  if (rssi < floor) {
    if (seen.rfWeakSinceMs == 0) seen.rfWeakSinceMs = nowMs;
    // rfLost keeps the event from being repeated at each further weak look.
    if (!seen.rfLost && nowMs - seen.rfWeakSinceMs >= thresholds.rfLostSeconds * 1000) {
      seen.rfLost = true;
      events.push_back("RF perdido com o transmissor ligado (" + dbm(rssi) + ")");
      // The condition starts when RF first went weak, not now, when the wait has run out.
      setCondition(seen, "rf", Severity::alert, "RF perdido com o transmissor ligado", seen.rfWeakSinceMs);
    }
    return;
  }
  // Between the floor and the margin above it the count is reset but rfLost stays, so RF hovering
  // near the floor does not alternate between lost and back.
  seen.rfWeakSinceMs = 0;
  if (seen.rfLost && rssi >= floor + rfBackMarginDb) {
    seen.rfLost = false;
    events.push_back("RF de volta (" + dbm(rssi) + ")");
    clearCondition(seen, "rf");
  }
}

// Compares the two lists both ways: codes only in the new one begin, codes only in the old one
// end. Codes are matched exactly as sent, and each has a condition of its own, "aviso " plus the
// code, so that several can stand side by side.
void lookAtWarnings(SeenChannel& seen, const Channel& now, int64_t nowMs, std::vector<std::string>& events) {
  auto has = [](const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  for (const auto& code : now.Warnings)
    if (!has(seen.warnings, code)) {
      events.push_back("aviso do receptor: " + warningText(code));
      setCondition(seen, "aviso " + code, Severity::warning, "aviso do receptor: " + warningText(code), nowMs);
    }
  for (const auto& code : seen.warnings)
    if (!has(now.Warnings, code)) {
      events.push_back("aviso do receptor encerrado: " + warningText(code));
      clearCondition(seen, "aviso " + code);
    }
  // Replaced only after both loops, which need the old list.
  seen.warnings = now.Warnings;
}

void lookAtSettings(SeenChannel& seen, const Channel& now, bool ownChange, std::vector<std::string>& events) {
  // A value not told yet (an SLX-D+ channel without a transmitter) is no change when it comes.
  if (!ownChange && seen.known && seen.freqKHz > 0 && now.FreqKHz > 0 && now.FreqKHz != seen.freqKHz)
    events.push_back("frequência mudada no receptor: " + megahertz(double(seen.freqKHz)) + " → " +
                     megahertz(double(now.FreqKHz)) + " MHz");
  if (!ownChange && seen.known && !seen.name.empty() && !now.Name.empty() && now.Name != seen.name)
    events.push_back("nome mudado no receptor: " + quotedForLog(seen.name) + " → " + quotedForLog(now.Name));
  // Stored for an own change too; otherwise the next look would take it for one made on the
  // receiver. A zero frequency or an empty name leaves the last known value to compare with.
  if (now.FreqKHz > 0) seen.freqKHz = now.FreqKHz;
  if (!now.Name.empty()) seen.name = now.Name;
}

// Lower case without separators, so that one family's "AF_Peak" is another's "AfPeak".
std::string bareCode(const std::string& code) {
  std::string bare;
  // The casts to unsigned char are needed because isalnum and tolower are undefined for negative
  // values, which bytes outside ASCII have where char is signed.
  for (char c : code)
    if (std::isalnum(static_cast<unsigned char>(c)))
      bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return bare;
}

}  // namespace

// Judges the charge and the run time separately and lets the worse one win: 80 % with 15 minutes
// left is critical under the default marks. Both are held against the same earlier state. std::max
// relies on BatteryState being ordered from normal to critical.
BatteryState batteryState(const Channel& channel, BatteryState before, const AlertThresholds& thresholds) {
  if (!channel.TxOn) return BatteryState::normal;
  BatteryState state = BatteryState::normal;
  if (channel.Batt) {
    state = channel.BattUnit == "bars"
                ? stateOf(*channel.Batt, thresholds.batteryLowBars, thresholds.batteryCriticalBars, barsMargin, before)
                : stateOf(*channel.Batt, thresholds.batteryLowPercent, thresholds.batteryCriticalPercent, percentMargin,
                          before);
  }
  if (channel.BattMin)
    state = std::max(state, stateOf(*channel.BattMin, thresholds.batteryLowMinutes, thresholds.batteryCriticalMinutes,
                                    minutesMargin, before));
  return state;
}

// The order of the looks is the order of the events in the record. known is set last because the
// settings and transmitter looks use it to recognise the first look, which only takes in their
// values.
std::vector<std::string> channelChanges(SeenChannel& seen, const Channel& now, bool ownChange, int64_t nowMs,
                                        const AlertThresholds& thresholds) {
  std::vector<std::string> events;
  lookAtSettings(seen, now, ownChange, events);
  lookAtTransmitter(seen, now, nowMs, events);
  lookAtBattery(seen, now, nowMs, thresholds, events);
  lookAtRf(seen, now, nowMs, thresholds, events);
  lookAtWarnings(seen, now, nowMs, events);
  seen.known = true;
  return events;
}

// Battery state, RF count, warnings and conditions return to their defaults, so a battery still
// low or a warning still standing is told again as new once the receiver is back.
void receiverSilent(SeenChannel& seen) {
  SeenChannel afresh;
  // What it was set to stays: a change made while it was away is still news when it is back.
  afresh.known = seen.known;
  afresh.txOn = seen.txOn;
  afresh.freqKHz = seen.freqKHz;
  afresh.name = seen.name;
  seen = std::move(afresh);
}

// The keys of the table must be in the form bareCode gives, lower case letters and digits only, or
// they would never match. An unknown code is returned untouched, not in its bare form.
std::string warningText(const std::string& code) {
  static const std::pair<const char*, const char*> known[] = {
      {"afpeak", "pico de áudio"},     {"rfpeak", "pico de RF"},
      {"lowsignal", "sinal baixo"},    {"lowrfsignal", "sinal de RF baixo"},
      {"lowbattery", "bateria fraca"}, {"nolink", "sem ligação com o transmissor"},
      {"txmute", "transmissor mudo"},  {"rfmute", "RF mudo"},
      {"rxmute", "receptor mudo"},     {"mute", "mudo"},
  };
  std::string bare = bareCode(code);
  for (const auto& [from, to] : known)
    if (bare == from) return to;
  return code;
}

// With an empty what the line ends in ": ", which lets the journal use it as a prefix for several
// texts.
std::string channelEventLine(const ReceiverFields& receiver, const Channel& channel, const std::string& what) {
  std::string line = receiverLabel(receiver) + " canal " + std::to_string(channel.Ch);
  if (!channel.Name.empty()) line += " " + quotedForLog(channel.Name);
  return line + ": " + what;
}

const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::information:
      return "info";
    case Severity::warning:
      return "warning";
    case Severity::alert:
      return "alert";
  }
  // Reached only by a value outside the enumeration.
  return "info";
}

}  // namespace lintera
