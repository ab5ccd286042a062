#include "protocol/uhfr/replies.h"

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "protocol/shure/framing.h"
#include "protocol/uhfr/frames.h"

namespace lintera::uhfr {
namespace {

constexpr int64_t mostBars = 5;
// Below the lowest segment nothing is lit; a peak lights bit 7. Between, seven segments in
// even steps up to the peak.
constexpr double silentDbfs = -50;
constexpr double lowestSegmentDbfs = -42;
constexpr double segmentStepDb = 6;
// RF words beyond these are no level.
constexpr int64_t weakestRf = 130;

// The first words of a frame and what follows them untouched (a name may hold spaces).
struct Split {
  std::vector<std::string_view> words;
  std::string_view rest;
};

Split splitWords(std::string_view frame, size_t count) {
  Split split;
  std::string_view rest = frame;
  while (split.words.size() < count) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      rest = {};
      break;
    }
    rest.remove_prefix(start);
    size_t end = rest.find(' ');
    split.words.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  split.rest = rest;
  return split;
}

// The channel number of a frame, when the model has that channel.
std::optional<int> channelOf(const Device& dev, std::string_view word) {
  shure::ParsedInt number = shure::atoi(word);
  if (!number.ok || number.value < 1 || number.value > channelCount(dev.Model)) return std::nullopt;
  return static_cast<int>(number.value);
}

std::optional<int64_t> within(std::string_view word, int64_t lowest, int64_t highest) {
  shure::ParsedInt number = shure::atoi(word);
  if (!number.ok || number.value < lowest || number.value > highest) return std::nullopt;
  return number.value;
}

bool report(Channel& channel, std::string_view item, std::string_view value) {
  if (item == "CHAN_NAME") {
    channel.Name = shure::unbrace(value);
  } else if (item == "FREQUENCY") {
    auto kHz = within(value, 1, 9999999);
    if (!kHz) return false;
    channel.FreqKHz = *kHz;
  } else if (item == "GROUP_CHAN") {
    channel.GroupChan = shure::unbrace(value);
  } else if (item == "TX_BAT") {
    // «U»: no transmitter is heard, which is not an empty battery.
    if (shure::unbrace(value) == "U") {
      channel.Batt.reset();
      channel.TxOn = false;
      return true;
    }
    auto bars = within(value, 0, mostBars);
    if (!bars) return false;
    channel.Batt = bars;
    channel.BattUnit = "bars";
    channel.TxOn = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<double> audioOfSegments(std::string_view word) {
  auto bitmap = within(word, 0, 255);
  if (!bitmap) return std::nullopt;
  if (*bitmap == 0) return silentDbfs;
  int highest = std::bit_width(static_cast<unsigned>(*bitmap)) - 1;
  return lowestSegmentDbfs + segmentStepDb * highest;
}

std::optional<double> rfOfSample(std::string_view word) {
  auto level = within(word, 0, weakestRf);
  if (!level) return std::nullopt;
  return -static_cast<double>(*level);
}

bool handleFrame(Device& dev, std::string_view frame, int64_t now) {
  Split split = splitWords(frame, 3);
  if (split.words.size() < 3) return false;
  auto ch = channelOf(dev, split.words[1]);
  if (!ch) return false;
  if (split.words[0] == "REPORT") {
    Channel& channel = dev.chanOf(*ch);
    if (report(channel, split.words[2], split.rest)) channel.Updated = now;
  } else if (split.words[0] == "SAMPLE" && split.words[2] == "ALL") {
    // <antenna> <rf> <unknown> <battery> <audio>
    auto values = splitWords(split.rest, 5).words;
    if (values.size() < 5) return false;
    auto rf = rfOfSample(values[1]);
    auto audio = audioOfSegments(values[4]);
    if (!rf || !audio) return false;
    Channel& channel = dev.chanOf(*ch);
    channel.RSSI = rf;
    channel.Audio = audio;
    channel.Updated = now;
  } else {
    return false;
  }
  dev.markAlive(now);
  return true;
}

}  // namespace lintera::uhfr
