#include "receptor_sim/shure_dialect.h"

#include <array>

namespace lintera::sim {
namespace {

const std::array<ShureDialect, 4> dialects = {{
    {.family = "slxd",
     .models = {{1, "SLXD4"}, {2, "SLXD4D"}},
     .band = "G58", .lowKHz = 470125, .highKHz = 513875,
     .firmware = "2.4.10.0",
     .transmitter = "SLXD2", .noTransmitter = "UNKNOWN",
     .transmitterProperty = "TX_MODEL",
     .batteryBarsProperty = "TX_BATT_BARS", .batteryMinutesProperty = "TX_BATT_MINS",
     .groupChannelProperty = "GROUP_CHANNEL",
     .rfProperty = "RSSI", .rfOffset = 120, .rfNamesAntenna = false,
     .audioProperty = "",
     .sample = SampleLayout::peakRmsRf,
     .tuningReportsGroupChannel = true},
    {.family = "ulxd",
     .models = {{1, "ULXD4"}, {2, "ULXD4D"}, {4, "ULXD4Q"}},
     .band = "G50", .lowKHz = 470125, .highKHz = 533875,
     .firmware = "2.7.6.0",
     .transmitter = "ULXD2", .noTransmitter = "UNKN",
     .transmitterProperty = "TX_TYPE",
     .batteryBarsProperty = "BATT_BARS", .batteryMinutesProperty = "BATT_RUN_TIME",
     .groupChannelProperty = "GROUP_CHAN",
     .rfProperty = "RX_RF_LVL", .rfOffset = 128, .rfNamesAntenna = false,
     .audioProperty = "AUDIO_LVL",
     .sample = SampleLayout::antennasRfRfAudio,
     .tuningReportsGroupChannel = false},
    {.family = "qlxd",
     .models = {{1, "QLXD4"}},
     .band = "G50", .lowKHz = 470125, .highKHz = 533875,
     .firmware = "2.3.1.0",
     .transmitter = "QLXD2", .noTransmitter = "UNKN",
     .transmitterProperty = "TX_TYPE",
     .batteryBarsProperty = "BATT_BARS", .batteryMinutesProperty = "BATT_RUN_TIME",
     .groupChannelProperty = "GROUP_CHAN",
     .rfProperty = "RX_RF_LVL", .rfOffset = 128, .rfNamesAntenna = false,
     .audioProperty = "AUDIO_LVL",
     .sample = SampleLayout::antennasRfRfAudio,
     .tuningReportsGroupChannel = false},
    {.family = "axient",
     .models = {{2, "AD4D"}, {4, "AD4Q"}},
     .band = "G57", .lowKHz = 470125, .highKHz = 615875,
     .firmware = "1.3.14.0",
     .transmitter = "AD2", .noTransmitter = "UNKNOWN",
     .transmitterProperty = "TX_MODEL",
     .batteryBarsProperty = "TX_BATT_BARS", .batteryMinutesProperty = "TX_BATT_MINS",
     .groupChannelProperty = "GROUP_CHANNEL",
     .rfProperty = "RSSI", .rfOffset = 120, .rfNamesAntenna = true,
     .audioProperty = "",
     .sample = SampleLayout::antennasRfRfPeakRms,
     .tuningReportsGroupChannel = false},
}};

}  // namespace

const ShureDialect& dialectOf(ShureFamily family) { return dialects.at(static_cast<std::size_t>(family)); }

std::optional<ShureFamily> parseShureFamily(std::string_view name) {
  for (std::size_t i = 0; i < dialects.size(); ++i)
    if (dialects[i].family == name) return static_cast<ShureFamily>(i);
  return std::nullopt;
}

std::string modelFor(const ShureDialect& dialect, int channels) {
  for (const auto& model : dialect.models)
    if (model.channels >= channels) return model.name;
  return dialect.models.back().name;
}

}  // namespace lintera::sim
