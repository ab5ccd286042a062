// The emulated ew G3/G4 rack's answers, as the real units give them: echoes, the unit's limits,
// numbered errors (one per reply), and the configuration counter that moves with each change.

#include <string>

#include <gtest/gtest.h>

#include "receptor_sim/ewg_receiver.h"

namespace lintera::sim {
namespace {

// Every row gets its own rack, so a name or frequency set by one row is not seen by the next.
TEST(EmulatedEwg, AnswersEachDatagram) {
  struct Case {
    const char* datagram;
    const char* reply;
    // How far the counter moves: 1 for a name or frequency taken, 0 for a query, a refusal or a
    // Push.
    int configMoves;
  };
  // RfConfig gives the rule for tuning, 516000 to 558000 in steps of 25: 530125 is 565 steps up
  // and is taken, 530120 falls between two steps and 600000 is above the top. The last row sends
  // three commands at once: the value comes before the error although its command came last, and
  // only the first of the two errors is told.
  const Case cases[] = {
      {"Name\r", "Name Rack\r", 0},
      {"Frequency\r", "Frequency 518200 1 1\r", 0},
      {"RfConfig\r", "RfConfig 516000 558000 25\r", 0},
      {"Name Solo\r", "Name Solo\r", 1},
      {"Frequency 530125\r", "Frequency 530125 0 0\r", 1},
      {"Frequency 530120\r", "1020: Out of range [ see RfConfig ]\r", 0},
      {"Frequency 600000\r", "1020: Out of range [ see RfConfig ]\r", 0},
      {"Frequency 53x\r", "1010: Bad parameter\r", 0},
      {"Frequency 530125 1\r", "1040: Wrong parameter count [ Frequency <kHz> ]\r", 0},
      {"Name TooLongName\r", "1020: Out of range [ 1..8 characters ]\r", 0},
      {"Push 10 1000\r", "1040: Wrong parameter count [ Push <timeout> <cycle> <mode> ]\r", 0},
      {"Push 10 150 1\r", "1020: Out of range\r", 0},
      {"Push 10 1000 1\r", "Push 10 1000 1\r", 0},
      {"Squelch\r", "1000: Unknown keyword\r", 0},
      {"Name", "Name Rack\r1050: Missing CR\r", 0},
      // One error per reply: the first.
      {"Bogus\rFrequency 1\rName\r", "Name Rack\r1000: Unknown keyword\r", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    EwgReceiver rack = emulatedEwg("EM 300-500 G4", "127.0.53.1");
    int before = rack.configCount;
    EXPECT_EQ(respondEwg(rack, c.datagram).text, c.reply);
    EXPECT_EQ(rack.configCount - before, c.configMoves);
  }
}

TEST(EmulatedEwg, PushesAreTakenAsAsked) {
  EwgReceiver rack = emulatedEwg("EM 300-500 G4", "127.0.53.1");
  auto cyclic = respondEwg(rack, "Push 60 500 3\r");
  ASSERT_TRUE(cyclic.push.has_value());
  EXPECT_EQ(cyclic.push->seconds, 60);
  EXPECT_EQ(cyclic.push->cycleMs, 500);
  EXPECT_FALSE(cyclic.configurationNow);
  // With timeout and cycle 0 the Push asks for the configuration at once, which the cyclic one
  // above does not.
  auto once = respondEwg(rack, "Push 0 0 1\r");
  EXPECT_TRUE(once.configurationNow);
  EXPECT_EQ(once.text, "Push 0 0 1\r");
  EXPECT_EQ(respondEwg(rack, std::string(1501, 'x')).text, "");  // too long: dropped
}

TEST(EmulatedEwg, ATransmitterSwitchedOffSendsNoBatteryTelegram) {
  EwgReceiver rack = emulatedEwg("EM 300-500 G4", "127.0.53.1");
  EXPECT_EQ(cyclicRecords(rack),
            "RF1 60 60 1\rRF2 60 60 0\rStates 0 1\rRF 60 1 1\rAF 45 45 0\rBat 70\rMsg OK\rConfig 0\r");
  // Switched off, the levels drop to 0 and the battery reads ?, but Config stays 0: this is no
  // change of configuration.
  switchTransmitter(rack, false);
  EXPECT_EQ(cyclicRecords(rack), "RF1 0 0 1\rRF2 0 0 0\rStates 0 0\rRF 0 1 0\rAF 0 0 0\rBat ?\rMsg OK\rConfig 0\r");
}

}  // namespace
}  // namespace lintera::sim
