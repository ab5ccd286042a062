/*
 * Splits a receiver's datagram into records and carries each readable one into the channel, the
 * transmitter signs or the driver's sink. The signs belong to the caller and outlast the datagram,
 * because the records that set them may come in different ones. Whether the transmitter is on is
 * therefore worked out after the last record.
 */
#include "drivers/ew_g/replies.h"

#include <algorithm>

namespace lintera::ewg {
namespace {

// Each reading's effect on the channel, the transmitter signs and the driver.
struct Apply {
  Channel& channel;
  TransmitterSigns& signs;
  ReplySink& sink;
  int64_t now;

  void operator()(const NameReading& reading) {
    channel.Name = reading.name;
    // The channel is written first, so it already holds the new name when the sink hears of it.
    sink.seenName(reading.name);
  }
  void operator()(const FrequencyReading& reading) {
    channel.FreqKHz = reading.kHz;
    // An echo of a set without bank and channel says nothing of them.
    if (reading.bank) channel.GroupChan = bankChannelText(reading);
    sink.seenFrequency(reading.kHz);
  }
  void operator()(const RfReading& reading) {
    channel.RSSI = rfDbm(reading.percent);
    signs.pilot = reading.pilot;
    // RF, audio and battery readings move this stamp; names, frequencies and warnings leave it
    // alone.
    channel.Updated = now;
  }
  void operator()(const AfReading& reading) {
    channel.Audio = audioDbfs(reading.percent);
    channel.Updated = now;
  }
  void operator()(const BatteryReading& reading) {
    // A reading without a percentage clears the sign, the level and the unit together, so no old
    // charge stays on show.
    signs.batteryTelegram = reading.percent.has_value();
    channel.Batt = reading.percent;
    channel.BattUnit = reading.percent ? "%" : "";
    channel.Updated = now;
  }
  void operator()(const WarningsReading& reading) {
    channel.Warnings = reading.warnings;
    // Worked out afresh from each list: one without the mute warning lifts the mute.
    signs.rfMuted = std::find(reading.warnings.begin(), reading.warnings.end(), rfMuteWarning) !=
                    reading.warnings.end();
  }
  void operator()(const ConfigReading& reading) { sink.configCount(reading.count); }
  void operator()(const LimitsReading& reading) { sink.limits(reading.bands); }
  void operator()(const ReceiverError& error) { sink.refused(error); }
};

}  // namespace

void handleDatagram(Device& dev, std::string_view datagram, int64_t now, TransmitterSigns& signs, ReplySink& sink) {
  dev.markAlive(now);
  Channel& channel = dev.chanOf(onlyChannel);
  for (const auto& record : splitRecords(datagram))
    if (auto reading = readRecord(record)) std::visit(Apply{channel, signs, sink, now}, *reading);
  channel.TxOn = signs.batteryTelegram && signs.pilot && !signs.rfMuted;
}

}  // namespace lintera::ewg
