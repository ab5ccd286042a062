#include "receptor_sim/shure_dialect.h"

#include <array>

namespace lintera::sim {
namespace {

const ShureDialect ulxd = {.family = "ulxd",
                           .models = {{1, "ULXD4"}, {2, "ULXD4D"}, {4, "ULXD4Q"}},
                           .band = "G50",
                           .lowKHz = 470125,
                           .highKHz = 533875,
                           .firmware = "2.7.6.0",
                           .transmitter = "ULXD2",
                           .noTransmitter = "UNKN",
                           .transmitterProperty = "TX_TYPE",
                           .batteryBarsProperty = "BATT_BARS",
                           .batteryMinutesProperty = "BATT_RUN_TIME",
                           .groupChannelProperty = "GROUP_CHAN",
                           .rfProperty = "RX_RF_LVL",
                           .rfOffset = 128,
                           .rfNamesAntenna = false,
                           .audioProperty = "AUDIO_LVL",
                           .audioOffset = 50,
                           .sample = SampleLayout::antennaRfAudio,
                           .tuning = TuningReport::frequencyOnly,
                           .frequencyDigits = 6,
                           .answersModel = true,
                           .answersRfBand = false,
                           .answersFullQuery = true};

const ShureDialect slxdPlus = {.family = "slxd+",
                               .models = {{2, "SLXD4D+"}, {4, "SLXD4QDAN+"}},
                               .band = "G58",
                               .lowKHz = 470125,
                               .highKHz = 513875,
                               .firmware = "3.1.2.0",
                               .transmitter = "SLXD1+",
                               .noTransmitter = "UNKNOWN",
                               .transmitterProperty = "TX_MODEL",
                               .batteryBarsProperty = "TX_BATT_BARS",
                               .batteryMinutesProperty = "TX_BATT_MINS",
                               .groupChannelProperty = "GROUP_CHANNEL",
                               .rfProperty = "RSSI",
                               .rfOffset = 120,
                               .rfNamesAntenna = false,
                               .audioProperty = "",
                               .audioOffset = 120,
                               .sample = SampleLayout::peakRmsRf,
                               .tuning = TuningReport::groupChannelFirst,
                               .frequencyDigits = 7,
                               .answersModel = true,
                               .answersRfBand = true,
                               .answersFullQuery = false,
                               .transmitterSlots = true,
                               .metersAfterRefusedFullQuery = true};

// An SLX-D+ without the transmitter slots: its model property names the transmitter on now.
ShureDialect withoutSlots(ShureDialect dialect) {
  dialect.family += "-nolink";
  dialect.transmitterSlots = false;
  return dialect;
}

// A ULX-D on older firmware: the same receiver, except that it refuses «GET MODEL».
ShureDialect olderFirmware(ShureDialect dialect) {
  dialect.family += "-old";
  dialect.firmware = "1.5.8.0";
  dialect.answersModel = false;
  return dialect;
}

const std::array<ShureDialect, 8> dialects = {{
    {.family = "slxd",
     .models = {{1, "SLXD4"}, {2, "SLXD4D"}},
     .band = "G58",
     .lowKHz = 470125,
     .highKHz = 513875,
     .firmware = "2.4.10.0",
     .transmitter = "SLXD2",
     .noTransmitter = "UNKNOWN",
     .transmitterProperty = "TX_MODEL",
     .batteryBarsProperty = "TX_BATT_BARS",
     .batteryMinutesProperty = "TX_BATT_MINS",
     .groupChannelProperty = "GROUP_CHANNEL",
     .rfProperty = "RSSI",
     .rfOffset = 120,
     .rfNamesAntenna = false,
     .audioProperty = "",
     .audioOffset = 120,
     .sample = SampleLayout::peakRmsRf,
     .tuning = TuningReport::groupChannelFirst,
     .frequencyDigits = 7,
     .answersModel = true,
     .answersRfBand = true,
     .answersFullQuery = true},
    slxdPlus,
    ulxd,
    {.family = "qlxd",
     .models = {{1, "QLXD4"}},
     .band = "G50",
     .lowKHz = 470125,
     .highKHz = 533875,
     .firmware = "2.3.1.0",
     .transmitter = "QLXD2",
     .noTransmitter = "UNKN",
     .transmitterProperty = "TX_TYPE",
     .batteryBarsProperty = "BATT_BARS",
     .batteryMinutesProperty = "BATT_RUN_TIME",
     .groupChannelProperty = "GROUP_CHAN",
     .rfProperty = "RX_RF_LVL",
     .rfOffset = 128,
     .rfNamesAntenna = false,
     .audioProperty = "AUDIO_LVL",
     .audioOffset = 50,
     .sample = SampleLayout::antennaRfAudio,
     .tuning = TuningReport::groupChannelAfter,
     .frequencyDigits = 6,
     .answersModel = true,
     .answersRfBand = false,
     .answersFullQuery = true},
    {.family = "axient",
     .models = {{2, "AD4D"}, {4, "AD4Q"}},
     .band = "G57",
     .lowKHz = 470125,
     .highKHz = 615875,
     .firmware = "1.3.14.0",
     .transmitter = "AD2",
     .noTransmitter = "UNKNOWN",
     .transmitterProperty = "TX_MODEL",
     .batteryBarsProperty = "TX_BATT_BARS",
     .batteryMinutesProperty = "TX_BATT_MINS",
     .groupChannelProperty = "GROUP_CHANNEL",
     .rfProperty = "RSSI",
     .rfOffset = 120,
     .rfNamesAntenna = true,
     .audioProperty = "AUDIO_LEVEL_PEAK",
     .audioOffset = 120,
     .sample = SampleLayout::nineFields,
     .tuning = TuningReport::frequencyOnly,
     .frequencyDigits = 7,
     .answersModel = true,
     .answersRfBand = true,
     .answersFullQuery = true},
    olderFirmware(ulxd),
    // No receive channel: every channel command is refused.
    {.family = "mxa",
     .models = {{0, "MXA910"}},
     .band = "",
     .lowKHz = 0,
     .highKHz = 0,
     .firmware = "4.6.12.0",
     .transmitter = "",
     .noTransmitter = "",
     .transmitterProperty = "",
     .batteryBarsProperty = "",
     .batteryMinutesProperty = "",
     .groupChannelProperty = "",
     .rfProperty = "",
     .rfOffset = 0,
     .rfNamesAntenna = false,
     .audioProperty = "",
     .audioOffset = 0,
     .sample = SampleLayout::peakRmsRf,
     .tuning = TuningReport::frequencyOnly,
     .frequencyDigits = 6,
     .answersModel = true,
     .answersRfBand = false,
     .answersFullQuery = false},
    withoutSlots(slxdPlus),
}};

}  // namespace

const ShureDialect& dialectOf(ShureFamily family) { return dialects.at(static_cast<std::size_t>(family)); }

std::optional<ShureFamily> parseShureFamily(std::string_view name) {
  for (std::size_t i = 0; i < dialects.size(); ++i)
    if (dialects[i].family == name) return static_cast<ShureFamily>(i);
  return std::nullopt;
}

const ShureModel& modelFor(const ShureDialect& dialect, int channels) {
  for (const auto& model : dialect.models)
    if (model.channels >= channels) return model;
  return dialect.models.back();
}

std::string shureFamilyNames() {
  std::string names;
  for (std::size_t i = 0; i < dialects.size(); ++i)
    names += (i == 0 ? "" : i + 1 == dialects.size() ? " or " : ", ") + dialects[i].family;
  return names;
}

}  // namespace lintera::sim
