#include "drivers/shure/replies.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#include "protocol/shure/framing.h"

namespace lintera::shure {
namespace {

// Words first to last joined with single spaces.
std::string joined(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last) {
  std::string text;
  for (auto it = first; it != last; ++it) {
    if (it != first) text += ' ';
    text += *it;
  }
  return text;
}

// A reading in dB or dBm: the receiver's number minus its offset.
double level(int64_t number, int offset) { return static_cast<double>(number) - offset; }

// Battery readings; anything else (bars 255, minutes 65533 to 65535) means the receiver does not know.
constexpr int64_t mostBars = 5;
constexpr int64_t firstUnknownMinutes = 65533;

std::optional<int64_t> within(ParsedInt number, int64_t highest) {
  if (!number.ok || number.value < 0 || number.value > highest) return std::nullopt;
  return number.value;
}

// The antenna or transmitter slot word of a per-antenna or per-slot reply: its index, 0 or 1.
std::optional<std::size_t> pairIndex(const std::string& word) {
  ParsedInt number = atoi(word);
  if (!number.ok || number.value < 1 || number.value > 2) return std::nullopt;
  return static_cast<std::size_t>(number.value - 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// «RSSI 096» for the channel, or «RSSI 1 083» for one antenna, of which the stronger counts.
void rfLevel(Channel& channel, const Family& family, const std::vector<std::string>& values) {
  ParsedInt number = atoi(values.back());
  if (!number.ok) return;
  double dbm = level(number.value, family.rfOffset);
  auto antenna = values.size() >= 2 ? pairIndex(values[values.size() - 2]) : std::nullopt;
  if (!antenna) {
    channel.AntennaRSSI = {};
    channel.RSSI = dbm;
    return;
  }
  channel.AntennaRSSI[*antenna] = dbm;
  const auto& [a, b] = channel.AntennaRSSI;
  channel.RSSI = a && b ? std::max(*a, *b) : a ? *a : *b;
}

// «LINK_STATUS 1 online» and «SLOT_TX_MODEL 1 {SLXD1+    }»: a transmitter slot of the channel.
void slot(Channel& channel, const std::string& property, const std::vector<std::string>& values) {
  if (values.size() < 2) return;
  auto index = pairIndex(values[0]);
  if (!index) return;
  if (property == "LINK_STATUS") {
    channel.SlotsReported = true;
    channel.SlotOnline[*index] = equalsIgnoringCase(unbrace(values[1]), "online");
    channel.TxOn = channel.SlotOnline[0] || channel.SlotOnline[1];
    return;
  }
  std::string model = unbrace(joined(values.begin() + 1, values.end()));
  if (!model.empty() && (channel.SlotOnline[*index] || channel.TxModel.empty())) channel.TxModel = model;
}

// The transmitter's mute: «TX_MUTE_STATUS ON» where the family reports it, and the mute button held.
void muteWarning(Channel& channel, bool muted) {
  constexpr const char* code = "TxMute";
  std::erase(channel.Warnings, code);
  if (muted) channel.Warnings.push_back(code);
}

void receiverProp(Device& dev, const std::string& property, const std::string& value) {
  if (property == "MODEL") {
    dev.Model = value;
  } else if (property == "FW_VER") {
    dev.FW = value;
  } else if (property == "RF_BAND") {
    dev.Band = value;
  } else if (property == "DEVICE_ID") {
    dev.Name = value;
  }
}

// The antenna status of a meter frame (AX, XB, AB): X is an antenna receiving nothing.
bool receivesOnAntenna(std::string_view status) { return status.size() == 2 && (status[0] == 'A' || status[1] == 'B'); }

std::vector<int64_t> numbersOf(const std::vector<std::string>& words, std::size_t from) {
  std::vector<int64_t> numbers;
  for (std::size_t i = from; i < words.size(); ++i) {
    ParsedInt number = atoi(words[i]);
    if (number.ok) numbers.push_back(number.value);
  }
  return numbers;
}

// Levels as the family lays them out; a frame the family does not meter with changes nothing,
// so a level is never shown fresh when no new value came.
void sample(Device& dev, const Family& family, int ch, const std::vector<std::string>& words, int64_t now) {
  std::optional<double> audio;
  std::optional<double> rf;
  bool antennaInUse = false;  // the layout names the antennas, and one receives a transmitter
  switch (family.sample) {
    case SampleLayout::none:
      return;
    case SampleLayout::peakRmsRf: {
      auto values = numbersOf(words, 3);
      if (values.size() >= 3) {
        audio = level(values[0], 120);
        rf = level(values[2], 120);
      }
      break;
    }
    case SampleLayout::antennaRfAudio: {
      auto values = numbersOf(words, 3);  // the antenna letters are no number
      antennaInUse = words.size() > 3 && receivesOnAntenna(words[3]);
      if (values.size() >= 2) {
        rf = level(values[0], 128);
        audio = level(values[1], 50);
      }
      break;
    }
    case SampleLayout::nineFields: {
      // Positions count here: the antenna status need not be a number.
      auto at = [&](std::size_t field) { return atoi(words.size() > 3 + field ? words[3 + field] : ""); };
      ParsedInt peak = at(2), rfA = at(6), rfB = at(8);
      antennaInUse = words.size() > 7 && receivesOnAntenna(words[7]);
      if (peak.ok && rfA.ok && rfB.ok) {
        audio = level(peak.value, 120);
        rf = level(std::max(rfA.value, rfB.value), 120);
      }
      break;
    }
  }
  if (!audio || !rf) return;  // too few values: nothing was read
  Channel& channel = dev.chanOf(ch);
  channel.Audio = audio;
  channel.RSSI = rf;
  channel.AntennaRSSI = {};
  channel.Updated = now;
  // A transmitter back on shows in the meters before its report comes.
  if (antennaInUse) channel.TxOn = true;
}

}  // namespace

void handleFrame(Device& dev, std::string_view frame, int64_t now, const Resolve& resolve) {
  handleFrame(dev, familyOf(dev.Model), frame, now, resolve);
}

void handleFrame(Device& dev, const Family& family, std::string_view frame, int64_t now, const Resolve& resolve) {
  std::vector<std::string> words = tokens(frame);
  if (words.size() < 2) return;
  dev.markAlive(now);

  if (words[0] == "REP") {
    if (words[1] == "ERR") {
      resolve(0, "", "ERR");
      return;
    }
    ParsedInt number = atoi(words[1]);
    if (number.ok && number.value > 0 && words.size() >= 3) {
      const std::string& property = words[2];
      std::vector<std::string> values(words.begin() + 3, words.end());
      std::string last = values.empty() ? std::string() : values.back();
      if (number.value > channelLimit(dev.Model)) {
        // The model has no such channel: none is made and no waiter can match; a refusal
        // still ends the oldest waiter.
        if (last == "ERR") resolve(0, "", last);
        return;
      }
      int ch = static_cast<int>(number.value);
      channelProp(dev, family, ch, property, values, now);
      resolve(ch, property, last);
      return;
    }
    if (words.size() == 2) return;
    std::string value = unbrace(joined(words.begin() + 2, words.end()));
    receiverProp(dev, words[1], value);
    resolve(0, words[1], value);
    return;
  }

  if (words[0] == "SAMPLE") {
    ParsedInt number = atoi(words[1]);
    if (!number.ok || number.value <= 0 || words.size() < 4) return;
    if (number.value > channelLimit(dev.Model)) return;  // no such channel (see above)
    sample(dev, family, static_cast<int>(number.value), words, now);
  }
}

void channelProp(Device& dev, const Family& family, int ch, const std::string& property,
                 const std::vector<std::string>& values, int64_t now) {
  if (values.empty()) return;
  const std::string& last = values.back();
  Channel& channel = dev.chanOf(ch);
  channel.Updated = now;
  const bool wasOn = channel.TxOn;

  // Levels only in the family's own words and offsets: the same name means another scale elsewhere.
  if (!family.rfProperty.empty() && property == family.rfProperty) {
    rfLevel(channel, family, values);
  } else if (!family.audioProperty.empty() && property == family.audioProperty) {
    if (ParsedInt n = atoi(last); n.ok) channel.Audio = level(n.value, family.audioOffset);
  } else if (property == "FREQUENCY") {
    if (ParsedInt n = atoi(last); n.ok) channel.FreqKHz = n.value;
  } else if (property == "CHAN_NAME") {
    channel.Name = unbrace(joined(values.begin(), values.end()));
  } else if (property == "GROUP_CHAN" || property == "GROUP_CHANNEL") {
    channel.GroupChan = unbrace(last);
  } else if (property == "TX_TYPE" || property == "TX_MODEL") {
    std::string model = unbrace(last);
    bool none = model.empty() || model == "UNKNOWN" || model == "UNKN";
    channel.TxModel = none ? std::string() : model;
    // Where slots report the link, the model names a paired transmitter, on or off; a receiver
    // that does not report them names only the transmitter that is on.
    if (none || !family.transmitterSlots || !channel.SlotsReported) channel.TxOn = !none;
  } else if (property == "LINK_STATUS" || property == "SLOT_TX_MODEL") {
    slot(channel, property, values);
  } else if (property == "BATT_BARS" || property == "TX_BATT_BARS") {
    auto bars = within(atoi(last), mostBars);
    channel.Batt = bars;
    if (bars) channel.BattUnit = "bars";
  } else if (property == "TX_MUTE_STATUS") {
    muteWarning(channel, equalsIgnoringCase(unbrace(last), "ON"));
  } else if (property == "TX_MUTE_BUTTON_STATUS") {
    muteWarning(channel, equalsIgnoringCase(unbrace(last), "PRESSED"));
  } else if (property == "TX_BATT_MINS" || property == "BATT_RUN_TIME") {
    channel.BattMin = within(atoi(last), firstUnknownMinutes - 1);
  }
  // A transmitter just switched off: the last levels are no reading of now, until new ones come.
  if (wasOn && !channel.TxOn) {
    channel.RSSI.reset();
    channel.Audio.reset();
    channel.AntennaRSSI = {};
  }
  // A transmitter switched off takes its mute with it; no release is reported.
  if (!channel.TxOn) muteWarning(channel, false);
}

}  // namespace lintera::shure
