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
  std::string level = zeroPadded(channel.rf, 3);
  return dialect.rfNamesAntenna ? std::to_string(channel.antenna) + " " + level : level;
}

// A channel's properties as «GET n ALL» reports them, in that order, with their values as sent.
std::vector<std::pair<std::string, std::string>> channelProperties(const ShureReceiver& receiver, int ch) {
  const ShureDialect& dialect = receiver.dialect;
  const ShureChannel& channel = receiver.channels.at(ch);
  std::vector<std::pair<std::string, std::string>> properties = {
      {"CHAN_NAME", braced(channel.name, textWidth)},
      {"FREQUENCY", zeroPadded(channel.freqKHz, 7)},
      {dialect.groupChannelProperty, braced(channel.groupChannel)},
      {dialect.transmitterProperty, braced(channel.txModel)},
      {dialect.batteryBarsProperty, zeroPadded(channel.battBars, 3)},
      {dialect.batteryMinutesProperty, zeroPadded(channel.battMinutes, 5)},
  };
  if (!dialect.audioProperty.empty()) properties.emplace_back(dialect.audioProperty, zeroPadded(channel.audio, 3));
  properties.emplace_back(dialect.rfProperty, rfValue(dialect, channel));
  return properties;
}

ShureAnswer answerIdentity(const ShureReceiver& receiver, const std::string& property) {
  if (property == "MODEL") return {{frame("REP MODEL " + braced(receiver.model, modelWidth))}};
  if (property == "DEVICE_ID") return {{frame("REP DEVICE_ID " + braced(receiver.deviceId, textWidth))}};
  if (property == "RF_BAND") return {{frame("REP RF_BAND " + braced(receiver.band))}};
  if (property == "FW_VER") return {{frame("REP FW_VER " + braced(receiver.firmware))}};
  return refused();
}

ShureAnswer answerGet(const ShureReceiver& receiver, int ch, const std::string& property) {
  // Channel 0 stands for every channel.
  if (ch == 0 && property == "ALL" && receiver.refuseFullQuery) return refused();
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
      ShureAnswer answer;
      if (receiver.dialect.tuningReportsGroupChannel) {
        // A frequency picked by hand belongs to no group and channel.
        channel.groupChannel = "--,--";
        answer.toEveryone.push_back(
            report(ch, receiver.dialect.groupChannelProperty, braced(channel.groupChannel)));
      }
      answer.toEveryone.push_back(report(ch, "FREQUENCY", zeroPadded(kHz, 7)));
      return answer;
    }
    case FrequencyAnswer::stay:
      return {{report(ch, "FREQUENCY", zeroPadded(channel.freqKHz, 7))}};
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
  ShureReceiver receiver{dialect,        modelFor(dialect, channels), deviceId, dialect.band, dialect.firmware,
                         dialect.lowKHz, dialect.highKHz,             {}};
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
                             .rf = dialect.rfOffset - 45 - 3 * ch,
                             .audio = 100 - ch};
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
  const ShureChannel& channel = receiver.channels.at(ch);
  std::string peak = zeroPadded(channel.audio, 3);
  std::string rms = zeroPadded(channel.audio - rmsBelowPeak, 3);
  std::string strong = zeroPadded(channel.rf, 3);
  std::string weak = zeroPadded(channel.rf - weakerAntennaBelow, 3);
  bool onA = channel.antenna == 1;
  std::string antennas = (onA ? "AX " : "XB ") + (onA ? strong + " " + weak : weak + " " + strong);
  std::string values;
  switch (receiver.dialect.sample) {
    case SampleLayout::peakRmsRf:
      values = peak + " " + rms + " " + strong;
      break;
    case SampleLayout::antennasRfRfAudio:
      values = antennas + " " + peak;
      break;
    case SampleLayout::antennasRfRfPeakRms:
      values = antennas + " " + peak + " " + rms;
      break;
  }
  return frame("SAMPLE " + std::to_string(ch) + " ALL " + values);
}

}  // namespace lintera::sim
