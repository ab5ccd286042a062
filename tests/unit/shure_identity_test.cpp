// What a host on the Shure port is, by its answers to the identity questions.

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/probes.h"

namespace lintera::shure {
namespace {

TEST(ShureIdentity, AHostIsAReceiverOnlyOnceItAnswersAsOne) {
  struct Case {
    const char* what;
    std::vector<std::string> frames;  // as they come, until a verdict or the end
    Identity identity;
    std::string model;
    std::size_t decidedAfter;  // frames read before the verdict; frames.size() + 1: only at the end
  };
  // A MODEL reply settles the matter when the table knows the model. Otherwise channel 1 decides:
  // FREQUENCY, TX_MODEL or TX_TYPE make it a receiver, and REP ERR makes it another device. If the
  // frames run out first, a reported model gives otherDevice, replies without a model give
  // unclear, and no REP at all gives silent.
  const Case cases[] = {
      {"a receiver's model", {"REP MODEL {SLXD4D+                         }"}, Identity::receiver, "SLXD4D+", 1},
      {"a quad", {"REP MODEL {ULXD4Q}", "REP 1 CHAN_NAME {Mic 1}"}, Identity::receiver, "ULXD4Q", 1},
      {"conferencing gear",
       {"REP MODEL {MXA910                          }", "REP ERR"},
       Identity::otherDevice,
       "MXA910",
       2},
      {"a network interface: its channel is no receiver's",
       {"REP MODEL {ANI4IN}", "REP 1 CHAN_NAME {Input 1}", "REP 1 AUDIO_GAIN 030"},
       Identity::otherDevice,
       "ANI4IN",
       4},
      {"a model the table does not know, whose channel has a frequency",
       {"REP MODEL {KX4Q}", "REP 1 CHAN_NAME {Mic 1}", "REP 1 FREQUENCY 0512125"},
       Identity::receiver,
       "KX4Q",
       3},
      {"a model the table does not know, in a receiver's words for its transmitter",
       {"REP MODEL {NX4}", "REP 1 TX_MODEL UNKNOWN"},
       Identity::receiver,
       "NX4",
       2},
      {"a model the table does not know, its channel refused",
       {"REP MODEL {P10R}", "REP ERR"},
       Identity::otherDevice,
       "P10R",
       2},
      {"older firmware: the model refused, the channel in a receiver's words",
       {"REP ERR", "REP 1 CHAN_NAME {Mic 1}", "REP 1 FREQUENCY 472125"},
       Identity::receiver,
       "",
       3},
      {"older firmware, battery first", {"REP ERR", "REP 1 TX_TYPE ULXD2"}, Identity::receiver, "", 2},
      {"both refused", {"REP ERR", "REP ERR"}, Identity::otherDevice, "", 2},
      {"the model refused, the channel in other words",
       {"REP ERR", "REP 1 AUDIO_GAIN_HI_RES 1100"},
       Identity::unclear,
       "",
       3},
      {"another channel's words are no answer", {"REP ERR", "REP 2 FREQUENCY 472125"}, Identity::unclear, "", 3},
      {"reports that answer neither question",
       {"REP DEVICE_ID {Palco}", "REP 1 CHAN_NAME {Voz}"},
       Identity::unclear,
       "",
       3},
      {"pushes before the answer do not count",
       {"SAMPLE 1 ALL 000 000 000", "REP MODEL {QLXD4}"},
       Identity::receiver,
       "QLXD4",
       2},
      {"nothing at all", {}, Identity::silent, "", 1},
      {"no reply, only noise", {"hello", "SAMPLE 1 ALL 000"}, Identity::silent, "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdentityReading reading;
    std::size_t read = 0;
    std::optional<Identity> decided;
    for (const auto& frame : c.frames) {
      ++read;
      decided = reading.read(frame);
      if (decided) break;
    }
    // Keeps a verdict on the last frame apart from one at the end: ANI4IN has three frames and
    // none decides, so the count becomes 4.
    if (!decided) ++read;
    // The argument of value_or is evaluated in any case, so atEnd() runs even after a verdict, and
    // model() below is read after it.
    EXPECT_EQ(decided.value_or(reading.atEnd()), c.identity);
    EXPECT_EQ(read, c.decidedAfter);
    EXPECT_EQ(reading.model(), c.model);
  }
}

#ifndef _WIN32
// The local time of the last word, as the clock on the wall shows it (the zone set through the
// environment, as POSIX reads it).
TEST(SilentSince, SaysTheLocalTimeOfTheLastWord) {
  const char* before = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned; afterwards the pointer
  // is only tested for null.
  const std::string saved = before ? before : "";
  struct Case {
    const char* zone;
    std::string text;
  };
  // 1,700,000,000 seconds after the epoch is 22:13:20 UTC, and the 999 milliseconds are cut off,
  // not rounded up. POSIX counts zone offsets westwards, so <-03>3 is three hours behind UTC:
  // 19:13:20.
  const Case cases[] = {{"UTC0", "sem resposta desde 22:13:20"}, {"<-03>3", "sem resposta desde 19:13:20"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    // Makes the C library read TZ again; without it the previous zone could stay in force.
    tzset();
    EXPECT_EQ(silentSince(1'700'000'000'999), c.text);
  }
  // Puts the zone back for later tests in the same process. The checks above are EXPECT, which
  // carry on after a failure, so this is still reached. A TZ that was not set is removed again
  // instead of being left behind.
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

}  // namespace
}  // namespace lintera::shure
