#include "receptor_sim/shure_receiver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "drivers/shure/framing.h"

namespace lintera::sim {
namespace {

// Free-text widths as the receivers pad them.
constexpr std::size_t modelWidth = 32;
constexpr std::size_t textWidth = 31;
// A meter's RMS sits this far below its peak; the second antenna this far below the first.
constexpr int rmsBelowPeak = 12;
constexpr int weakerAntennaBelow = 9;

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

std::string rfValue(const ShureDialect& dialect, const ShureChannel& channel) {
  std::string level = zeroPadded(channel.rfDbm + dialect.rfOffset, 3);
  return dialect.rfNamesAntenna ? std::to_string(channel.antenna) + " " + level : level;
}

std::string frequencyValue(const ShureDialect& dialect, int64_t kHz) {
  return zeroPadded(kHz, dialect.frequencyDigits);
}

// A channel's properties as «GET n ALL» reports them, in that order, with their values as sent.
std::vector<std::pair<std::string, std::string>> channelProperties(const ShureReceiver& receiver, int ch) {
  const ShureDialect& dialect = receiver.dialect;
  const ShureChannel& channel = receiver.channels.at(ch);
  std::vector<std::pair<std::string, std::string>> properties = {
      {"CHAN_NAME", braced(channel.name, textWidth)},
      {"FREQUENCY", frequencyValue(dialect, channel.freqKHz)},
      {dialect.groupChannelProperty, braced(channel.groupChannel)},
      {dialect.transmitterProperty, braced(channel.txModel)},
      {dialect.batteryBarsProperty, zeroPadded(channel.battBars, 3)},
      {dialect.batteryMinutesProperty, zeroPadded(channel.battMinutes, 5)},
  };
  if (!dialect.audioProperty.empty())
    properties.emplace_back(dialect.audioProperty, zeroPadded(channel.audioDbfs + dialect.audioOffset, 3));
  properties.emplace_back(dialect.rfProperty, rfValue(dialect, channel));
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

ShureAnswer answerGet(const ShureReceiver& receiver, int ch, const std::string& property) {
  // Channel 0 stands for every channel.
  if (ch == 0 && property == "ALL" && (receiver.refuseFullQuery || !receiver.dialect.answersFullQuery))
    return refused();
  ShureAnswer answer;
  for (const auto& [each, channel] : receiver.channels) {
    if (each != ch && ch != 0) continue;
    for (const auto& [name, value] : channelProperties(receiver, each))
      if (property == "ALL" || property == name) answer.toSender.push_back(report(each, name, value));
  }
  // A property that this family does not have, or a channel that this receiver does not have.
  if (answer.toSender.empty()) return refused();
  return answer;
}

ShureAnswer answerFrequency(ShureReceiver& receiver, int ch, int64_t kHz) {
  ShureChannel& channel = receiver.channels.at(ch);
  switch (receiver.frequencyAnswer) {
    case FrequencyAnswer::tune: {
      if (kHz < receiver.lowKHz || kHz > receiver.highKHz || kHz % tuningStepKHz != 0) return refused();
      channel.freqKHz = kHz;
      const ShureDialect& dialect = receiver.dialect;
      ShureAnswer answer;
      std::string frequency = report(ch, "FREQUENCY", frequencyValue(dialect, kHz));
      if (dialect.tuning == TuningReport::groupChannelFirst) {
        // A frequency picked by hand belongs to no group and channel.
        channel.groupChannel = "--,--";
        answer.toEveryone.push_back(report(ch, dialect.groupChannelProperty, braced(channel.groupChannel)));
      }
      answer.toEveryone.push_back(frequency);
      if (dialect.tuning == TuningReport::groupChannelAfter)
        answer.toEveryone.push_back(report(ch, dialect.groupChannelProperty, channel.groupChannel));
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

ShureReceiver emulatedShure(ShureFamily family, int channels, const std::string& deviceId) {
  const ShureDialect& dialect = dialectOf(family);
  ShureReceiver receiver{
      dialect, modelFor(dialect, channels), deviceId, dialect.band, dialect.firmware, dialect.lowKHz, dialect.highKHz,
      {}};
  for (int ch = 1; ch <= channels; ++ch) {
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
  if (words[0] == "GET") return answerGet(receiver, ch, words[2]);
  if (words[0] == "SET" && words.size() >= 4) return answerSet(receiver, ch, words, rates);
  return refused();
}

std::string sampleFrame(const ShureReceiver& receiver, int ch) {
  const ShureDialect& dialect = receiver.dialect;
  const ShureChannel& channel = receiver.channels.at(ch);
  auto above = [](int level, int offset) { return zeroPadded(level + offset, 3); };
  bool onA = channel.antenna == 1;
  int rfA = onA ? channel.rfDbm : channel.rfDbm - weakerAntennaBelow;
  int rfB = onA ? channel.rfDbm - weakerAntennaBelow : channel.rfDbm;
  std::string values;
  switch (dialect.sample) {
    case SampleLayout::peakRmsRf:
      values = above(channel.audioDbfs, 120) + " " + above(channel.audioDbfs - rmsBelowPeak, 120) + " " +
               above(channel.rfDbm, 120);
      break;
    case SampleLayout::antennaRfAudio:
      values = std::string(onA ? "AX " : "XB ") + above(channel.rfDbm, 128) + " " + above(channel.audioDbfs, 50);
      break;
    case SampleLayout::nineFields:
      // Quality 5 of 5, audio LEDs as a bitmap, both antennas in use, RSSI LEDs per antenna.
      values = "005 031 " + above(channel.audioDbfs, 120) + " " + above(channel.audioDbfs - rmsBelowPeak, 120) +
               " AB 003 " + above(rfA, 120) + " 003 " + above(rfB, 120);
      break;
  }
  return frame("SAMPLE " + std::to_string(ch) + " ALL " + values);
}

std::vector<std::string> spontaneousChange(ShureReceiver& receiver, uint64_t step) {
  if (receiver.channels.empty()) return {};
  const ShureDialect& dialect = receiver.dialect;
  auto it = receiver.channels.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(step % receiver.channels.size()));
  auto& [ch, channel] = *it;
  switch (step / receiver.channels.size() % 4) {
    case 0:
      if (receiver.linkedTransmitter.contains(ch) || channel.battBars > 5) return {};
      channel.battBars = channel.battBars > 1 ? channel.battBars - 1 : 5;
      return {report(ch, dialect.batteryBarsProperty, zeroPadded(channel.battBars, 3))};
    case 1:
      channel.muted = !channel.muted;
      return {report(ch, "TX_MUTE_BUTTON_STATUS", channel.muted ? "PRESSED" : "RELEASED")};
    case 2:
      // Switched off: the receiver no longer knows its transmitter nor its battery.
      if (receiver.linkedTransmitter.contains(ch)) return {};
      receiver.linkedTransmitter[ch] = channel.txModel;
      channel.txModel = dialect.noTransmitter;
      return {report(ch, dialect.transmitterProperty, braced(channel.txModel)),
              report(ch, dialect.batteryBarsProperty, "255")};
    default: {
      auto linked = receiver.linkedTransmitter.find(ch);
      if (linked == receiver.linkedTransmitter.end()) return {};
      channel.txModel = linked->second;
      receiver.linkedTransmitter.erase(linked);
      return {report(ch, dialect.transmitterProperty, braced(channel.txModel)),
              report(ch, dialect.batteryBarsProperty, zeroPadded(channel.battBars, 3))};
    }
  }
}

bool isRefusal(const std::string& text) { return text == frame("REP ERR"); }

}  // namespace lintera::sim
