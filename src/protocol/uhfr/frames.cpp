/*
 * Splits a datagram into its star-delimited frames, builds the GET and METER request texts, and
 * looks up models in a small constant table. Nothing is remembered between calls. The frames are
 * views into the datagram, so its bytes must outlive them; holdsReport uses the same splitting to
 * recognise an answer.
 */
#include "protocol/uhfr/frames.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"

namespace lintera::uhfr {
namespace {

constexpr char star = '*';
// A step of the meter rate, in milliseconds (about: «003» gives about 100 ms).
constexpr int64_t meterStepMs = 30;
constexpr int mostMeterSteps = 999;

struct KnownModel {
  std::string_view name;
  std::string_view deviceClass;
  int channels;
};
constexpr KnownModel knownModels[] = {
    {"UR4S", "CCB8A40C-E139-11DF-94A5-0015C5F3F612", 1},
    {"UR4D", "CCB8DB5C-E139-11DF-8A4C-0015C5F3F612", 2},
};

}  // namespace

std::vector<std::string_view> framesOf(std::string_view datagram) {
  std::vector<std::string_view> frames;
  size_t at = datagram.find(star);
  if (at == std::string_view::npos) return frames;
  // Words before the first star end a frame that began in an earlier datagram.
  if (!trimSpace(datagram.substr(0, at)).empty()) at = datagram.find(star, at + 1);
  // Here at is the star that opens a frame. In "034 * * REPORT 1 CHAN_NAME X *" the first star
  // closed the tail, so the loop starts at the second.
  while (at != std::string_view::npos) {
    size_t end = datagram.find(star, at + 1);
    if (end == std::string_view::npos) break;  // cut off: the rest never came
    std::string_view inside = trimSpace(datagram.substr(at + 1, end - at - 1));
    if (inside.empty()) {
      // Two stars with nothing between: the second opens the next frame.
      at = end;
      continue;
    }
    frames.push_back(inside);
    at = datagram.find(star, end + 1);
  }
  return frames;
}

std::string getRequest(int ch, std::string_view item) {
  return "* GET " + std::to_string(ch) + " " + std::string(item) + " *";
}

std::string meterRequest(int ch, int steps) {
  // The clamp keeps the number within three digits, so it fits the buffer; 34 becomes "034".
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", std::clamp(steps, 1, mostMeterSteps));
  return "* METER " + std::to_string(ch) + " ALL " + digits + " *";
}

std::string meterStop(int ch) { return "* METER " + std::to_string(ch) + " ALL STOP *"; }

int meterSteps(int64_t intervalMs) {
  // Rounds up so that reports never come faster than asked: 100 ms gives 129 / 30 = 4 steps, about
  // 120 ms. Zero or a negative interval counts as 1 ms and gives one step.
  int64_t steps = (std::max<int64_t>(intervalMs, 1) + meterStepMs - 1) / meterStepMs;
  return static_cast<int>(std::min<int64_t>(steps, mostMeterSteps));
}

std::string probeRequest() { return getRequest(1, "CHAN_NAME"); }

bool holdsReport(std::string_view datagram) {
  // The space after the word keeps out longer words that merely begin with REPORT.
  for (std::string_view frame : framesOf(datagram))
    if (frame.starts_with("REPORT ")) return true;
  return false;
}

std::string_view modelOfDeviceClass(std::string_view deviceClass) {
  for (const auto& model : knownModels)
    if (equalIgnoringCase(trimSpace(deviceClass), model.deviceClass)) return model.name;
  return {};
}

int channelCount(std::string_view model) {
  for (const auto& known : knownModels)
    if (known.name == model) return known.channels;
  return 2;
}

}  // namespace lintera::uhfr
