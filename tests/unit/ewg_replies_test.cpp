// What a rack's datagram does to its record and which values reach the driver: meters on
// their scales, the transmitter inferred from battery, pilot and RF_Mute, echoes left out.

#include "drivers/ew_g/replies.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::ewg {
namespace {

// An arbitrary fixed moment, checked again in LastSeen and Updated.
constexpr int64_t now = 1'700'000'000'000;

// Turns each callback into one line in a single list, so the order across different kinds of call
// can be checked. Bands are recorded by their number only, not their limits.
struct RecordingSink : ReplySink {
  std::vector<std::string> calls;
  void seenName(const std::string& name) override { calls.push_back("name " + name); }
  void seenFrequency(int64_t kHz) override { calls.push_back("frequency " + std::to_string(kHz)); }
  void refused(const ReceiverError& error) override { calls.push_back("refused " + std::to_string(error.code)); }
  void configCount(int count) override { calls.push_back("config " + std::to_string(count)); }
  void limits(const std::vector<RfBand>& bands) override { calls.push_back("limits " + std::to_string(bands.size())); }
};

// A full round with the transmitter on: battery known, pilot present, no RF_Mute. Other tests send
// it first to have values that must then change.
const char* const cyclicOn = "RF1 40 60 1\rRF2 30 50 0\rStates 0 1\rRF 50 1 1\rAF 45 50 0\rBat 70\rMsg OK\rConfig 4\r";

// RF 50 becomes -87 dBm and AF 45 50 becomes -10 dB. RF1 and RF2 must not open channels of their
// own. Of the whole round only the configuration count reaches the sink; the meters go straight to
// the channel.
TEST(EwgReplies, CyclicRecordsFillTheOnlyChannel) {
  Device dev;
  TransmitterSigns signs;
  RecordingSink sink;
  handleDatagram(dev, cyclicOn, now, signs, sink);
  ASSERT_EQ(dev.Chans.size(), 1u);
  const Channel& channel = dev.Chans.at(onlyChannel);
  EXPECT_TRUE(dev.Online);
  EXPECT_EQ(dev.LastSeen, now);
  EXPECT_EQ(channel.RSSI, -87);
  EXPECT_EQ(channel.Audio, -10);
  EXPECT_EQ(channel.Batt, 70);
  EXPECT_EQ(channel.BattUnit, "%");
  EXPECT_TRUE(channel.TxOn);
  EXPECT_TRUE(channel.Warnings.empty());
  EXPECT_EQ(channel.Updated, now);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"config 4"}));
}

TEST(EwgReplies, TheTransmitterIsOnOnlyWithBatteryPilotAndNoRfMute) {
  struct Case {
    const char* datagram;
    bool txOn;
    std::optional<int64_t> battery;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"RF 50 1 1\rBat 30\rMsg Low_Battery\r", true, 30, {"Low_Battery"}},
      {"RF 50 1 1\rBat 0\rMsg Low_Battery\r", true, 0, {"Low_Battery"}},
      // No battery telegram: the transmitter is off, its battery is not empty.
      {"RF 0 1 0\rBat ?\rMsg RF_Mute\r", false, std::nullopt, {"RF_Mute"}},
      {"RF 50 1 1\rBat ?\rMsg OK\r", false, std::nullopt, {}},
      {"RF 50 1 0\rBat 100\rMsg OK\r", false, 100, {}},
      {"RF 50 1 1\rBat 100\rMsg AF_Peak RF_Mute\r", false, 100, {"AF_Peak", "RF_Mute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    Device dev;
    TransmitterSigns signs;
    RecordingSink sink;
    // The first round leaves 70 %, its unit and TxOn set, so "Bat ?" has to clear old values and
    // not merely leave them unset. The signs object is passed to both calls, as it belongs to the
    // device across datagrams.
    handleDatagram(dev, cyclicOn, now, signs, sink);
    handleDatagram(dev, c.datagram, now, signs, sink);
    const Channel& channel = dev.Chans.at(onlyChannel);
    EXPECT_EQ(channel.TxOn, c.txOn);
    EXPECT_EQ(channel.Batt, c.battery);
    // The unit goes away together with the value, so no bare "%" is left behind.
    EXPECT_EQ(channel.BattUnit, c.battery ? "%" : "");
    EXPECT_EQ(channel.Warnings, c.warnings);
  }
}

TEST(EwgReplies, EchoesAreNotReadAsData) {
  Device dev;
  TransmitterSigns signs;
  RecordingSink sink;
  handleDatagram(dev, "Name Vocal\rFrequency 542000 3 5\r", now, signs, sink);
  // The echo of a push, of queries and of a set without bank: the name and the bank stay.
  handleDatagram(dev, "Push 10 1000 1\rName\rFrequency\r", now, signs, sink);
  // Carries no bank, so "3,05" from the first datagram is kept, yet the frequency itself counts as
  // seen again. That is why the sink lists it twice, while the bare keywords before it add no
  // call.
  handleDatagram(dev, "Frequency 542000\r", now, signs, sink);
  const Channel& channel = dev.Chans.at(onlyChannel);
  EXPECT_EQ(channel.Name, "Vocal");
  EXPECT_EQ(channel.FreqKHz, 542000);
  EXPECT_EQ(channel.GroupChan, "3,05");
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"name Vocal", "frequency 542000", "frequency 542000"}));
}

// Calls follow the order of the records in the datagram. An error in the middle does not stop the
// reading: the name after it still arrives.
TEST(EwgReplies, ErrorsAndLimitsGoToTheDriverInOrder) {
  Device dev;
  TransmitterSigns signs;
  RecordingSink sink;
  handleDatagram(dev, "RfConfig 516000 558000 25\r1020: Out of range\rName Solo\r", now, signs, sink);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"limits 1", "refused 1020", "name Solo"}));
}

}  // namespace
}  // namespace lintera::ewg
