#include "receptor_sim/shure_receiver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "protocol/shure/framing.h"

namespace lintera::sim {
namespace {

// Free-text widths as the receivers pad them.
constexpr std::size_t modelWidth = 32;
constexpr std::size_t textWidth = 31;
// A meter's RMS sits this far below its peak; the second antenna this far below the first.
constexpr int rmsBelowPeak = 12;
constexpr int weakerAntennaBelow = 9;
// The meter rate that starts unasked after a refused «GET 0 ALL» (SLX-D+).
constexpr int unaskedMeterMs = 1000;

std::string braced(const std::string& text, std::size_t width = 0) {
  std::string padded = text;
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return "{" + padded + "}";
}

std::string zeroPadded(int64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(std::max<int64_t>(value, 0)));
  return text;
}

std::string frame(const std::string& content) { return "< " + content + " >"; }

std::string report(int ch, const std::string& property, const std::string& value) {
  return frame("REP " + std::to_string(ch) + " " + property + " " + value);
}

ShureAnswer refused() { return {{frame("REP ERR")}}; }

// A slot's transmitter model as SLX-D+ words it: padded to 10 in braces, blank when the slot is empty.
constexpr std::size_t slotModelWidth = 10;
constexpr int slotsPerChannel = 2;

// Sentinels: what a receiver reports while it knows no battery.
constexpr int unknownBars = 255;
constexpr int unknownMinutes = 65535;
// Below every family's audio scale: reads as its lowest value.
constexpr int silentDbfs = -120;

bool paired(const ShureDialect& dialect, const ShureChannel& channel) {
  return !channel.txModel.empty() && channel.txModel != dialect.noTransmitter;
}

// A transmitter is linked and on: its battery and levels are known.
bool transmitterThere(const ShureDialect& dialect, const ShureChannel& channel) {
  return paired(dialect, channel) && !channel.transmitterOff;
}

// The levels as the receiver reads them: the floor, with no antenna, while no transmitter is there.
struct Levels {
  int rfDbm;
  int audioDbfs;
  std::string antennas;  // AX, XB or XX
};

Levels levelsOf(const ShureDialect& dialect, const ShureChannel& channel) {
  if (!transmitterThere(dialect, channel)) return {-dialect.rfOffset, silentDbfs, "XX"};
  return {channel.rfDbm, channel.audioDbfs, channel.antenna == 1 ? "AX" : "XB"};
}

std::string rfValue(const ShureDialect& dialect, const ShureChannel& channel) {
  std::string level = zeroPadded(levelsOf(dialect, channel).rfDbm + dialect.rfOffset, 3);
  return dialect.rfNamesAntenna ? std::to_string(channel.antenna) + " " + level : level;
}

std::string frequencyValue(const ShureDialect& dialect, int64_t kHz) {
  return zeroPadded(kHz, dialect.frequencyDigits);
}

std::string transmitterValue(const ShureDialect& dialect, const ShureChannel& channel) {
  // SLX-D+ names the paired transmitter while it is off; the others say none is there.
  bool named = dialect.transmitterSlots ? paired(dialect, channel) : transmitterThere(dialect, channel);
  return named ? channel.txModel : dialect.noTransmitter;
}

std::string barsValue(const ShureDialect& dialect, const ShureChannel& channel) {
  return zeroPadded(transmitterThere(dialect, channel) ? channel.battBars : unknownBars, 3);
}

std::string minutesValue(const ShureDialect& dialect, const ShureChannel& channel) {
  return zeroPadded(transmitterThere(dialect, channel) ? channel.battMinutes : unknownMinutes, 5);
}

struct Property {
  std::string name;
  int slot;  // 0: none; else the slot word that must follow the name
  std::string value;
};

std::vector<Property> slotProperties(const ShureDialect& dialect, const ShureChannel& channel) {
  std::vector<Property> properties;
  for (int slot = 1; slot <= slotsPerChannel; ++slot) {
    // The paired transmitter sits in the first slot.
    bool occupied = slot == 1 && paired(dialect, channel);
    bool online = slot == 1 && transmitterThere(dialect, channel);
    properties.push_back({"LINK_STATUS", slot, online ? "online" : "offline"});
    properties.push_back({"SLOT_TX_MODEL", slot, braced(occupied ? channel.txModel : "", slotModelWidth)});
  }
  return properties;
}

// A channel's properties as «GET n ALL» reports them, in that order, with their values as sent.
std::vector<Property> channelProperties(const ShureReceiver& receiver, int ch) {
  const ShureDialect& dialect = receiver.dialect;
  const ShureChannel& channel = receiver.channels.at(ch);
  std::vector<Property> properties;
  bool empty = dialect.transmitterSlots && !paired(dialect, channel);
  if (!empty) {
    properties.push_back({"CHAN_NAME", 0, braced(channel.name, textWidth)});
    properties.push_back({"FREQUENCY", 0, frequencyValue(dialect, channel.freqKHz)});
    properties.push_back({dialect.groupChannelProperty, 0, braced(channel.groupChannel)});
  }
  properties.push_back({dialect.transmitterProperty, 0, transmitterValue(dialect, channel)});
  properties.push_back({dialect.batteryBarsProperty, 0, barsValue(dialect, channel)});
  properties.push_back({dialect.batteryMinutesProperty, 0, minutesValue(dialect, channel)});
  if (!empty) {
    if (!dialect.audioProperty.empty())
      properties.push_back(
          {dialect.audioProperty, 0, zeroPadded(levelsOf(dialect, channel).audioDbfs + dialect.audioOffset, 3)});
    properties.push_back({dialect.rfProperty, 0, rfValue(dialect, channel)});
  }
  if (dialect.transmitterSlots)
    for (auto& property : slotProperties(dialect, channel)) properties.push_back(std::move(property));
  return properties;
}

ShureAnswer answerIdentity(const ShureReceiver& receiver, const std::string& property) {
  const ShureDialect& dialect = receiver.dialect;
  if (property == "MODEL" && dialect.answersModel && !receiver.refuseModel)
    return {{frame("REP MODEL " + braced(receiver.model, modelWidth))}};
  if (property == "DEVICE_ID") return {{frame("REP DEVICE_ID " + braced(receiver.deviceId, textWidth))}};
  if (property == "RF_BAND" && dialect.answersRfBand) return {{frame("REP RF_BAND " + braced(receiver.band))}};
  if (property == "FW_VER") return {{frame("REP FW_VER " + braced(receiver.firmware))}};
  return refused();
}

bool refusesFullQuery(const ShureReceiver& receiver) {
  return receiver.refuseFullQuery || !receiver.dialect.answersFullQuery;
}

// slot: the word after the property, "" when none; slot properties need one, the others take none.
ShureAnswer answerGet(const ShureReceiver& receiver, int ch, const std::string& property, const std::string& slot) {
  // Channel 0 stands for every channel.
  if (ch == 0 && property == "ALL" && refusesFullQuery(receiver)) return refused();
  ShureAnswer answer;
  for (const auto& [each, channel] : receiver.channels) {
    if (each != ch && ch != 0) continue;
    for (const auto& [name, ofSlot, value] : channelProperties(receiver, each)) {
      std::string words = ofSlot == 0 ? value : std::to_string(ofSlot) + " " + value;
      bool asked = property == "ALL" ? slot.empty()
                                     : property == name && slot == (ofSlot == 0 ? "" : std::to_string(ofSlot));
      if (asked) answer.toSender.push_back(report(each, name, words));
    }
  }
  // A property that this family does not have, or a channel that this receiver does not have.
  if (answer.toSender.empty()) return refused();
  return answer;
}

// The channel tuned to kHz: what every connection is told, in the family's order.
std::vector<std::string> tuningReports(ShureReceiver& receiver, int ch, int64_t kHz) {
  ShureChannel& channel = receiver.channels.at(ch);
  channel.freqKHz = kHz;
  const ShureDialect& dialect = receiver.dialect;
  std::vector<std::string> reports;
  std::string frequency = report(ch, "FREQUENCY", frequencyValue(dialect, kHz));
  if (dialect.tuning == TuningReport::groupChannelFirst) {
    // A frequency picked by hand belongs to no group and channel.
    channel.groupChannel = "--,--";
    reports.push_back(report(ch, dialect.groupChannelProperty, braced(channel.groupChannel)));
  }
  reports.push_back(frequency);
  if (dialect.tuning == TuningReport::groupChannelAfter)
    reports.push_back(report(ch, dialect.groupChannelProperty, channel.groupChannel));
  return reports;
}

ShureAnswer answerFrequency(ShureReceiver& receiver, int ch, int64_t kHz) {
  ShureChannel& channel = receiver.channels.at(ch);
  switch (receiver.frequencyAnswer) {
    case FrequencyAnswer::tune: {
      if (kHz < receiver.lowKHz || kHz > receiver.highKHz || kHz % tuningStepKHz != 0) return refused();
      ShureAnswer answer;
      answer.toEveryone = tuningReports(receiver, ch, kHz);
      return answer;
    }
    case FrequencyAnswer::stay:
      return {{report(ch, "FREQUENCY", frequencyValue(receiver.dialect, channel.freqKHz))}};
    case FrequencyAnswer::refuse:
      return refused();
    case FrequencyAnswer::ignore:
      return {};
    case FrequencyAnswer::dropConnection:
      return {{}, {}, true};
  }
  return refused();
}

ShureAnswer answerName(ShureReceiver& receiver, int ch, const std::string& name) {
  ShureChannel& channel = receiver.channels.at(ch);
  switch (receiver.nameAnswer) {
    case NameAnswer::store:
      channel.name = name;
      return {{}, {report(ch, "CHAN_NAME", braced(channel.name, textWidth))}};
    case NameAnswer::refuse:
      return refused();
    case NameAnswer::ignore:
      return {};
  }
  return refused();
}

ShureAnswer answerSet(ShureReceiver& receiver, int ch, const std::vector<std::string>& words, MeterRates& rates) {
  if (!receiver.channels.contains(ch)) return refused();
  const std::string& property = words[2];
  std::string value = words[3];
  for (std::size_t i = 4; i < words.size(); ++i) value += " " + words[i];
  if (property == "METER_RATE") {
    int64_t milliseconds = shure::atoi(value).value;
    if (milliseconds > 0)
      rates[ch] = static_cast<int>(std::min<int64_t>(milliseconds, 99999));
    else
      rates.erase(ch);
    return {{report(ch, property, zeroPadded(milliseconds, 5))}};
  }
  if (property == "FREQUENCY") return answerFrequency(receiver, ch, shure::atoi(value).value);
  if (property == "CHAN_NAME") return answerName(receiver, ch, shure::unbrace(value));
  return refused();
}

}  // namespace

ShureAnswer refusedAnswer() { return refused(); }

ShureReceiver emulatedShure(ShureFamily family, int channels, const std::string& deviceId) {
  const ShureDialect& dialect = dialectOf(family);
  const ShureModel& model = modelFor(dialect, channels);
  ShureReceiver receiver{dialect,          model.name,     deviceId,        dialect.band,
                         dialect.firmware, dialect.lowKHz, dialect.highKHz, {}};
  for (int ch = 1; ch <= model.channels; ++ch) {
    char groupChannel[16];
    std::snprintf(groupChannel, sizeof groupChannel, "1,%02d", ch);
    receiver.channels[ch] = {.name = "Mic " + std::to_string(ch),
                             .freqKHz = dialect.lowKHz + 2000 * ch,
                             .groupChannel = groupChannel,
                             .txModel = dialect.transmitter,
                             .battBars = 5 - (ch - 1) % 5,
                             .battMinutes = 300 - 15 * ch,
                             .antenna = 1 + (ch - 1) % 2,
                             .rfDbm = -45 - 3 * ch,
                             .audioDbfs = -20 - ch};
  }
  return receiver;
}

ShureAnswer answerCommand(ShureReceiver& receiver, const std::vector<std::string>& words, MeterRates& rates) {
  if (words.size() == 2 && words[0] == "GET") return answerIdentity(receiver, words[1]);
  if (words.size() < 3) return refused();
  shure::ParsedInt number = shure::atoi(words[1]);
  if (!number.ok || number.value < 0 || number.value > 9999) return refused();
  int ch = static_cast<int>(number.value);
  if (words[0] == "GET") {
    ShureAnswer answer = answerGet(receiver, ch, words[2], words.size() > 3 ? words[3] : "");
    if (ch == 0 && words[2] == "ALL" && refusesFullQuery(receiver) && receiver.dialect.metersAfterRefusedFullQuery)
      for (const auto& [each, channel] : receiver.channels) rates.try_emplace(each, unaskedMeterMs);
    return answer;
  }
  if (words[0] == "SET" && words.size() >= 4) return answerSet(receiver, ch, words, rates);
  return refused();
}

std::string sampleFrame(const ShureReceiver& receiver, int ch) {
  const ShureDialect& dialect = receiver.dialect;
  const ShureChannel& channel = receiver.channels.at(ch);
  Levels levels = levelsOf(dialect, channel);
  bool there = transmitterThere(dialect, channel);
  auto above = [](int level, int offset) { return zeroPadded(level + offset, 3); };
  bool onA = channel.antenna == 1;
  int rfA = onA || !there ? levels.rfDbm : levels.rfDbm - weakerAntennaBelow;
  int rfB = onA && there ? levels.rfDbm - weakerAntennaBelow : levels.rfDbm;
  std::string values;
  switch (dialect.sample) {
    case SampleLayout::peakRmsRf:
      values = above(levels.audioDbfs, 120) + " " + above(levels.audioDbfs - rmsBelowPeak, 120) + " " +
               above(levels.rfDbm, 120);
      break;
    case SampleLayout::antennaRfAudio:
      values = levels.antennas + " " + above(levels.rfDbm, 128) + " " + above(levels.audioDbfs, 50);
      break;
    case SampleLayout::nineFields:
      // Quality 5 of 5, audio LEDs as a bitmap, both antennas in use, RSSI LEDs per antenna;
      // nothing of it with no transmitter.
      values = std::string(there ? "005 031 " : "000 000 ") + above(levels.audioDbfs, 120) + " " +
               above(levels.audioDbfs - rmsBelowPeak, 120) + (there ? " AB 003 " : " XX 000 ") + above(rfA, 120) +
               (there ? " 003 " : " 000 ") + above(rfB, 120);
      break;
  }
  return frame("SAMPLE " + std::to_string(ch) + " ALL " + values);
}

namespace {

// What every connection is told when the transmitter goes off or comes back.
std::vector<std::string> transmitterReports(const ShureDialect& dialect, int ch, const ShureChannel& channel) {
  std::vector<std::string> frames;
  if (dialect.transmitterSlots)
    for (const auto& [name, slot, value] : slotProperties(dialect, channel))
      frames.push_back(report(ch, name, std::to_string(slot) + " " + value));
  frames.push_back(report(ch, dialect.transmitterProperty, transmitterValue(dialect, channel)));
  frames.push_back(report(ch, dialect.batteryBarsProperty, barsValue(dialect, channel)));
  frames.push_back(report(ch, dialect.batteryMinutesProperty, minutesValue(dialect, channel)));
  return frames;
}

}  // namespace

std::vector<std::string> spontaneousChange(ShureReceiver& receiver, uint64_t step) {
  if (receiver.channels.empty()) return {};
  const ShureDialect& dialect = receiver.dialect;
  auto it = receiver.channels.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(step % receiver.channels.size()));
  auto& [ch, channel] = *it;
  switch (step / receiver.channels.size() % 4) {
    case 0:
      if (!transmitterThere(dialect, channel) || channel.battBars > 5) return {};
      channel.battBars = channel.battBars > 1 ? channel.battBars - 1 : 5;
      return {report(ch, dialect.batteryBarsProperty, zeroPadded(channel.battBars, 3))};
    case 1:
      if (!transmitterThere(dialect, channel)) return {};
      channel.muted = !channel.muted;
      return {report(ch, "TX_MUTE_BUTTON_STATUS", channel.muted ? "PRESSED" : "RELEASED")};
    case 2:
      // Switched off: the receiver no longer knows its battery.
      if (!transmitterThere(dialect, channel)) return {};
      return switchTransmitter(receiver, ch, false);
    default:
      if (!channel.transmitterOff) return {};
      return switchTransmitter(receiver, ch, true);
  }
}

std::vector<std::string> switchTransmitter(ShureReceiver& receiver, int ch, bool on) {
  auto found = receiver.channels.find(ch);
  if (found == receiver.channels.end()) return {};
  found->second.transmitterOff = !on;
  return transmitterReports(receiver.dialect, ch, found->second);
}

std::vector<std::string> pairTransmitter(ShureReceiver& receiver, int ch, const std::string& model) {
  auto found = receiver.channels.find(ch);
  if (found == receiver.channels.end()) return {};
  ShureChannel& channel = found->second;
  channel.txModel = model.empty() ? receiver.dialect.noTransmitter : model;
  channel.transmitterOff = false;
  return transmitterReports(receiver.dialect, ch, channel);
}

std::vector<std::string> tuneAtFrontPanel(ShureReceiver& receiver, int ch, int64_t kHz) {
  if (!receiver.channels.contains(ch)) return {};
  return tuningReports(receiver, ch, kHz);
}

std::vector<std::string> retuneAtFrontPanel(ShureReceiver& receiver, uint64_t step) {
  if (receiver.channels.empty()) return {};
  auto it = receiver.channels.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(step % receiver.channels.size()));
  // One megahertz up, round again from the band's bottom at its top.
  int64_t kHz = it->second.freqKHz + 1000;
  if (kHz > receiver.highKHz) kHz = receiver.lowKHz + (kHz - receiver.highKHz) % 1000;
  return tuningReports(receiver, it->first, kHz);
}

std::vector<std::string> drainBattery(ShureReceiver& receiver, int ch, int bars, int minutes) {
  auto found = receiver.channels.find(ch);
  if (found == receiver.channels.end()) return {};
  ShureChannel& channel = found->second;
  channel.battBars = bars;
  channel.battMinutes = minutes;
  const ShureDialect& dialect = receiver.dialect;
  return {report(ch, dialect.batteryBarsProperty, barsValue(dialect, channel)),
          report(ch, dialect.batteryMinutesProperty, minutesValue(dialect, channel))};
}

bool isRefusal(const std::string& text) { return text == frame("REP ERR"); }

}  // namespace lintera::sim
