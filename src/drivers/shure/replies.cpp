#include "drivers/shure/replies.h"

#include <limits>

#include "drivers/shure/framing.h"
#include "core/utf8.h"

namespace lintera::shure {
namespace {

// Words first to last joined with single spaces.
std::string joined(std::vector<std::string>::const_iterator first,
                   std::vector<std::string>::const_iterator last) {
  std::string text;
  for (auto it = first; it != last; ++it) {
    if (it != first) text += ' ';
    text += *it;
  }
  return text;
}

// Whether the model, upper-cased, contains "SLXD". Upper-casing is Unicode's:
// besides a-z only U+017F (long s) becomes one of these letters ("S").
bool isSlxd(std::string_view model) {
  std::string upper;
  for (std::size_t at = 0; at < model.size();) {
    utf8::Decoded c = utf8::decode(model, at);
    at += c.size;
    if (c.value >= 'a' && c.value <= 'z') {
      upper += static_cast<char>(c.value - 'a' + 'A');
    } else if (c.value == 0x017F) {
      upper += 'S';
    } else if (c.value < 0x80) {
      upper += static_cast<char>(c.value);
    } else {
      upper += '?';  // any other character cannot be part of "SLXD"
    }
  }
  return upper.find("SLXD") != std::string::npos;
}

// A reading in dB or dBm: the receiver's number minus its offset.
double level(int64_t number, int offset) { return static_cast<double>(number) - offset; }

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

void sample(Device& dev, int ch, const std::vector<std::string>& words, int64_t now) {
  std::vector<int64_t> samples;
  for (std::size_t i = 3; i < words.size(); ++i) {
    ParsedInt number = atoi(words[i]);
    if (number.ok) samples.push_back(number.value);
  }
  Channel& channel = dev.chanOf(ch);
  if (isSlxd(dev.Model) && samples.size() >= 3) {
    channel.Audio = level(samples[0], 120);
    channel.RSSI = level(samples[2], 120);
  }
  channel.Updated = now;
}

}  // namespace

void handleFrame(Device& dev, std::string_view frame, int64_t now, const Resolve& resolve) {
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
      if (number.value > std::numeric_limits<int>::max()) {
        // No channel can have such a number (channels are int here), so none is
        // made and no waiter can match; a refusal still ends the oldest waiter.
        if (last == "ERR") resolve(0, property, last);
        return;
      }
      int ch = static_cast<int>(number.value);
      channelProp(dev, ch, property, values, now);
      resolve(ch, property, last);
      return;
    }
    if (words.size() == 2) return;
    receiverProp(dev, words[1], unbrace(joined(words.begin() + 2, words.end())));
    return;
  }

  if (words[0] == "SAMPLE") {
    ParsedInt number = atoi(words[1]);
    if (!number.ok || number.value <= 0 || words.size() < 4) return;
    if (number.value > std::numeric_limits<int>::max()) return;  // no such channel (see above)
    sample(dev, static_cast<int>(number.value), words, now);
  }
}

void channelProp(Device& dev, int ch, const std::string& property,
                 const std::vector<std::string>& values, int64_t now) {
  if (values.empty()) return;
  const std::string& last = values.back();
  Channel& channel = dev.chanOf(ch);
  channel.Updated = now;

  if (property == "RSSI") {
    if (ParsedInt n = atoi(last); n.ok) channel.RSSI = level(n.value, 120);
  } else if (property == "RX_RF_LVL") {
    if (ParsedInt n = atoi(last); n.ok) channel.RSSI = level(n.value, 128);
  } else if (property == "AUDIO_LVL" || property == "AUDIO_LEVEL_PEAK") {
    if (ParsedInt n = atoi(last); n.ok) channel.Audio = level(n.value, 120);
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
    channel.TxOn = !none;
  } else if (property == "BATT_BARS" || property == "TX_BATT_BARS") {
    ParsedInt n = atoi(last);
    if (n.ok && n.value <= 5) {
      channel.Batt = n.value;
      channel.BattUnit = "bars";
    } else {
      channel.Batt.reset();
    }
  } else if (property == "TX_BATT_MINS" || property == "BATT_RUN_TIME") {
    ParsedInt n = atoi(last);
    if (n.ok && n.value < 65533) {
      channel.BattMin = n.value;
    } else {
      channel.BattMin.reset();
    }
  }
}

}  // namespace lintera::shure
