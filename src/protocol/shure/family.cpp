#include "protocol/shure/family.h"

#include <array>

namespace lintera::shure {
namespace {

// MODEL, DEVICE_ID and FW_VER are answered by all; the rest differs.
const Family slxd{"SLX-D", true, true, 1, {"TX_BATT_BARS", "TX_BATT_MINS", "TX_MODEL"},
                  "RSSI",  120,  "",   0, SampleLayout::peakRmsRf,
                  1000,    false};
// SLX-D+ refuses «GET 0 ALL» but answers every channel's own «GET n ALL»; each channel has
// two transmitter slots, whose link status says whether a transmitter is on.
const Family slxdPlus{
    "SLX-D+", true, false, 1, {"TX_BATT_BARS", "TX_BATT_MINS", "TX_MODEL", "LINK_STATUS 1", "LINK_STATUS 2"},
    "RSSI",   120,  "",    0, SampleLayout::peakRmsRf,
    1000,     true};
// ULX-D has no RF_BAND and none of the TX_BATT_* properties.
const Family ulxd{"ULX-D",     false, true,        1,  {"BATT_BARS", "BATT_RUN_TIME", "TX_TYPE"},
                  "RX_RF_LVL", 128,   "AUDIO_LVL", 50, SampleLayout::antennaRfAudio,
                  1000,        false};
// QLX-D can lock up when a client that switched metering on vanishes: it is never metered;
// its levels come with the poll instead.
const Family qlxd{
    "QLX-D",     false, false,       1,  {"BATT_BARS", "BATT_RUN_TIME", "TX_TYPE", "RX_RF_LVL", "AUDIO_LVL"},
    "RX_RF_LVL", 128,   "AUDIO_LVL", 50, SampleLayout::antennaRfAudio,
    0,           false};
const Family axient{"Axient Digital",
                    true,
                    true,
                    2,
                    {"TX_BATT_BARS", "TX_BATT_MINS", "TX_MODEL"},
                    "RSSI",
                    120,
                    "AUDIO_LEVEL_PEAK",
                    120,
                    SampleLayout::nineFields,
                    1000,
                    false};
// Speaks SLX-D words but did not say which model: levels and metering are left alone.
const Family slxdWords{"SLX-D?", false, false, 4, {"TX_BATT_BARS", "TX_BATT_MINS", "TX_MODEL"},
                       "RSSI",   120,   "",    0, SampleLayout::none,
                       0,        false};
// FREQUENCY is a property every family has: the poll keeps the connection alive.
const Family unknown{"?", false, false, 4, {"FREQUENCY"}, "", 0, "", 0, SampleLayout::none, 0, false};

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

}  // namespace

const Family& familyOf(std::string_view model) {
  std::string name = upper(model);
  if (name.find("SLXD") != std::string::npos) return name.find('+') != std::string::npos ? slxdPlus : slxd;
  if (name.find("ULXD") != std::string::npos) return ulxd;
  if (name.find("QLXD") != std::string::npos) return qlxd;
  if (name.find("AD4") != std::string::npos) return axient;
  return unknown;
}

const Family& unknownFamily() { return unknown; }

const Family* familyByProperty(std::string_view property) {
  constexpr std::array<std::string_view, 5> ulxdWords = {"TX_TYPE", "BATT_BARS", "BATT_RUN_TIME", "RX_RF_LVL",
                                                         "AUDIO_LVL"};
  constexpr std::array<std::string_view, 3> slxdOnly = {"TX_MODEL", "TX_BATT_BARS", "TX_BATT_MINS"};
  for (auto word : ulxdWords)
    if (property == word) return &qlxd;
  for (auto word : slxdOnly)
    if (property == word) return &slxdWords;
  return nullptr;
}

const Family& familyWithoutModel(const Family& byWords, int channels) {
  return &byWords == &qlxd && channels > 1 ? ulxd : byWords;
}

int channelCount(const Family& family, std::string_view model) {
  // Without a known family the model's letters mean nothing: as many as any model has.
  if (&family == &unknown || &family == &slxdWords) return family.defaultChannels;
  std::string name = upper(model);
  if (name.find("4Q") != std::string::npos) return 4;
  if (name.find("4D") != std::string::npos) return 2;
  return family.defaultChannels;
}

int channelLimit(std::string_view model) {
  constexpr int mostOfAnyModel = 8;
  const Family& family = familyOf(model);
  return &family == &unknown ? mostOfAnyModel : channelCount(family, model);
}

std::string pollQuery(const Family& family, int ch, bool withLinkStatus) {
  std::string query;
  for (auto property : family.polled)
    if (withLinkStatus || !property.starts_with("LINK_STATUS"))
      query += "< GET " + std::to_string(ch) + " " + std::string(property) + " >";
  return query;
}

}  // namespace lintera::shure
