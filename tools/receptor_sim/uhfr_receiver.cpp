/*
 * Emulates a receiver's answers without changing its state. respondUhfr cuts a datagram into
 * frames and words, answers GET as text and hands METER requests back as orders for the caller to
 * carry out. uhfrSample then formats one meter reading for a channel.
 */
#include "receptor_sim/uhfr_receiver.h"

#include <cstdio>

#include "protocol/uhfr/frames.h"

namespace lintera::sim {
namespace {

struct Model {
  int channels;
  const char* name;
  const char* deviceClass;
};
constexpr Model models[] = {{1, "UR4S", "CCB8A40C-E139-11DF-94A5-0015C5F3F612"},
                            {2, "UR4D", "CCB8DB5C-E139-11DF-8A4C-0015C5F3F612"}};

// Pads to at least three digits: 7 gives "007", while 1234 stays four wide.
std::string threeDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", value);
  return text;
}

std::string battery(const UhfrChannel& channel) { return channel.transmitterOn ? std::to_string(channel.bars) : "U"; }

std::optional<std::string> valueOf(const UhfrChannel& channel, std::string_view item) {
  if (item == "CHAN_NAME") return channel.name;
  if (item == "FREQUENCY") return std::to_string(channel.kHz);
  if (item == "GROUP_CHAN") return channel.groupChannel;
  if (item == "TX_BAT") return battery(channel);
  return std::nullopt;
}

// The words of a frame, split at spaces.
std::vector<std::string_view> wordsOf(std::string_view frame) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < frame.size()) {
    size_t end = frame.find(' ', at);
    if (end == std::string_view::npos) end = frame.size();
    // Runs of spaces yield no empty words. The words are views into the frame and must not outlive
    // its text.
    if (end > at) words.push_back(frame.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::optional<int> numberOf(std::string_view word) {
  // Four digits at most keep the value within 9999, so the sum below cannot overflow.
  if (word.empty() || word.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

const UhfrChannel* UhfrReceiver::channel(int ch) const {
  for (const auto& each : channels)
    if (each.ch == ch) return &each;
  return nullptr;
}

UhfrChannel* UhfrReceiver::channel(int ch) {
  return const_cast<UhfrChannel*>(static_cast<const UhfrReceiver&>(*this).channel(ch));
}

UhfrReceiver emulatedUhfr(int channels, std::string_view where) {
  // The model decides how many channels there are: a request for 0 gives one, a request for 5
  // gives two.
  const Model& model = channels <= 1 ? models[0] : models[1];
  UhfrReceiver receiver{model.name, model.deviceClass, {}};
  for (int ch = 1; ch <= model.channels; ++ch) {
    UhfrChannel channel;
    channel.ch = ch;
    // Without a dot, rfind returns npos and adding 1 wraps to 0, so the whole text is used. An
    // ending of ".20" gives "UHF R 20-1" for channel 1.
    channel.name = "UHF R " + std::string(where.substr(where.rfind('.') + 1)) + "-" + std::to_string(ch);
    channel.kHz = 518250 + 1250 * ch;
    // Dropping the first of three digits leaves two: channel 1 goes from "001" to "01,01".
    channel.groupChannel = "01," + threeDigits(ch).substr(1);
    channel.rf = 58 + 4 * ch;
    receiver.channels.push_back(channel);
  }
  return receiver;
}

UhfrReply respondUhfr(const UhfrReceiver& receiver, std::string_view datagram) {
  UhfrReply reply;
  for (std::string_view frame : uhfr::framesOf(datagram)) {
    auto words = wordsOf(frame);
    if (words.size() < 3) continue;
    auto ch = numberOf(words[1]);
    const UhfrChannel* channel = ch ? receiver.channel(*ch) : nullptr;
    // A frame that is too short or names no existing channel is skipped in silence, and the frames
    // after it still count.
    if (!channel) continue;
    if (words[0] == "GET") {
      if (auto value = valueOf(*channel, words[2]))
        reply.text += (reply.text.empty() ? "" : " ") + std::string("* REPORT ") + std::to_string(channel->ch) + " " +
                      std::string(words[2]) + " " + *value + " *";
    } else if (words[0] == "METER" && words[2] == "ALL" && words.size() >= 4) {
      // An order without a number means stop. A count of 0 or a word that is no number adds no
      // order.
      if (words[3] == "STOP")
        reply.meters.push_back({channel->ch, std::nullopt});
      else if (auto steps = numberOf(words[3]); steps && *steps > 0)
        reply.meters.push_back({channel->ch, *steps});
    }
  }
  return reply;
}

// With the transmitter off, fixed values replace the readings: channel 2 gives "* SAMPLE 2 ALL X
// 100 000 U 000 *".
std::string uhfrSample(const UhfrChannel& channel) {
  bool on = channel.transmitterOn;
  return "* SAMPLE " + std::to_string(channel.ch) + " ALL " + (on ? "A" : "X") + " " +
         threeDigits(on ? channel.rf : 100) + " 000 " + battery(channel) + " " +
         threeDigits(on ? channel.audioBits : 0) + " *";
}

}  // namespace lintera::sim
