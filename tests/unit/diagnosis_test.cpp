/*
 * Plays scripted events into a Traffic object and checks which one state diagnose picks from them
 * and the receiver's fields. Time is a shared variable that the tests and meteredFor move by hand,
 * so hours pass without waiting. Each test sets it back to the start before building a Traffic,
 * since earlier cases leave it moved. The table covers the states; the later tests cover the
 * wording shown to the user.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/probes.h"
#include "registry/diagnosis.h"

namespace lintera {
namespace {

// Traffic gets fakeClock for both of its clocks, so they cannot drift apart, and diagnose is
// handed the same value as its present moment.
int64_t clockNow = 0;
int64_t fakeClock() { return clockNow; }

// 180,000,000 ms. Starting far from zero means that a time left at 0 would count as 50 hours old,
// not as just now.
constexpr int64_t start = 50 * 3600 * 1000;
constexpr int64_t second = 1000;

ReceiverFields shure(bool online) {
  ReceiverFields fields;
  fields.Host = "192.168.1.57";
  fields.Port = 2202;
  fields.Brand = "Shure";
  fields.Online = online;
  return fields;
}

ReceiverFields ewdx(bool online) {
  ReceiverFields fields = shure(online);
  fields.Port = 45;
  fields.Brand = "Sennheiser";
  return fields;
}

// An EW-DX whose silence the driver has judged, as its message says.
ReceiverFields silentEwdx() {
  ReceiverFields fields = ewdx(false);
  // Err is the driver's verdict. Unanswered datagrams without it still read as "conectando"; with
  // it they become "datagramasSemResposta".
  fields.Err = "sem resposta na porta UDP 45";
  return fields;
}

// Meter reports every second for a while, with answers to polls among them.
void meteredFor(Traffic& traffic, int seconds) {
  for (int i = 0; i < seconds; ++i) {
    traffic.meterReport("< SAMPLE 1 ALL 044 066 088 >");
    // Answers come at seconds 0, 10 and 20 of a 30-second run, and a run of ten seconds or less
    // has just one. The clock moves after the report, so the run ends one second past the last
    // report.
    if (i % 10 == 0) traffic.received("< REP 1 TX_BATT_BARS 005 >");
    clockNow += second;
  }
}

TEST(Diagnosis, OneStateFromWhatWasSeen) {
  struct Case {
    const char* what;
    ReceiverFields receiver;
    // Script run against a fresh Traffic; what it leaves in the clock is the moment of the
    // diagnosis.
    std::function<void(Traffic&)> seen;
    std::string state;
  };
  const std::vector<Case> cases = {
      {"nothing yet", shure(false), [](Traffic&) {}, "conectando"},
      {"connected, first answer awaited", shure(false), [](Traffic& t) { t.sent("< GET MODEL >"); }, "conectando"},
      {"datagrams sent, silence not judged yet", ewdx(false), [](Traffic& t) { t.sent("{}"); }, "conectando"},
      {"no route", shure(false), [](Traffic& t) { t.contactFailed(Traffic::Failure::unreachable); }, "nuncaAlcancado"},
      {"port refused", shure(false), [](Traffic& t) { t.contactFailed(Traffic::Failure::refused); }, "portaRecusada"},
      {"accepted, nothing said", shure(false),
       [](Traffic& t) {
         t.sent("< GET MODEL >");
         t.contactFailed(Traffic::Failure::silent);
       },
       "conexaoMuda"},
      {"datagrams unanswered", silentEwdx(), [](Traffic& t) { t.sent("{\"device\":{\"name\":null}}"); },
       "datagramasSemResposta"},
      {"datagrams that cannot leave", ewdx(false),
       [](Traffic& t) {
         // The datagram was sent, yet the unreachable failure decides the state, even though Err
         // is empty.
         t.sent("{\"device\":{\"name\":null}}");
         t.contactFailed(Traffic::Failure::unreachable);
       },
       "nuncaAlcancado"},
      {"heard before, silent now", shure(false), [](Traffic& t) { t.received("< REP MODEL {ULXD4} >"); },
       "semResposta"},
      {"answering well", shure(true), [](Traffic& t) { meteredFor(t, 30); }, "normal"},
      {"meter reports refused", shure(true),
       [](Traffic& t) {
         t.received("< REP ERR >");
         t.meterRefused();
       },
       "medicaoRecusada"},
      {"meter reports stopped, answers go on", shure(true),
       [](Traffic& t) {
         // The last meter report falls at second 4. Four steps of 5 seconds then bring the clock
         // to second 25, so reports have been missing for 21 seconds while the latest answer is
         // brand new.
         meteredFor(t, 5);
         for (int i = 0; i < 4; ++i) {
           clockNow += 5 * second;
           t.received("< REP 1 BATT_BARS 004 >");
         }
       },
       "medicaoParada"},
      {"refused a change", shure(true),
       [](Traffic& t) {
         meteredFor(t, 3);
         t.refused("frequência 999,999 MHz no canal 1");
       },
       "recusaMudancas"},
      {"a refusal of long ago", shure(true),
       [](Traffic& t) {
         // The refusal is 7203 seconds old when judged and no longer counts. Metering resumes
         // after the jump so that the reports are fresh again and only the age of the refusal is
         // tested.
         t.refused("frequência 999,999 MHz no canal 1");
         clockNow += 2 * 3600 * second;
         meteredFor(t, 3);
       },
       "normal"},
      {"answers late", ewdx(true),
       [](Traffic& t) {
         t.received("{\"rx1\":{\"frequency\":550000}}");
         t.lateAnswer();
       },
       "respostasTardias"},
      {"reconnecting", shure(true),
       [](Traffic& t) {
         // Connections are lost at seconds 5, 10 and 15, and the diagnosis comes at second 17.
         // Fresh meter reports at the end do not hide three losses so close together.
         for (int i = 0; i < 3; ++i) {
           meteredFor(t, 5);
           t.connectionLost();
         }
         meteredFor(t, 2);
       },
       "reconectando"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clockNow = start;
    Traffic traffic({fakeClock, fakeClock});
    c.seen(traffic);
    Diagnosis diagnosis = diagnose(c.receiver, traffic, clockNow);
    EXPECT_EQ(diagnosis.state, c.state);
    EXPECT_FALSE(diagnosis.title.empty());
    // Both texts must be whole sentences in each state, so a new state without advice fails here
    // too.
    EXPECT_TRUE(diagnosis.seen.ends_with(".")) << diagnosis.seen;
    EXPECT_TRUE(diagnosis.todo.ends_with(".")) << diagnosis.todo;
  }
}

// The page says what the drivers' messages already say, in the same words.
TEST(Diagnosis, ReusesTheHintsTheProgramAlreadyGives) {
  clockNow = start;
  Traffic refused({fakeClock, fakeClock});
  refused.contactFailed(Traffic::Failure::refused);
  // The first character is dropped because the hint may begin with another case inside the page's
  // sentence. The hint must not be empty, or substr(1) would throw.
  EXPECT_NE(diagnose(shure(false), refused, clockNow).seen.find(std::string(shure::refusedHint).substr(1)),
            std::string::npos);
  Traffic silent({fakeClock, fakeClock});
  silent.contactFailed(Traffic::Failure::silent);
  EXPECT_NE(diagnose(shure(false), silent, clockNow).seen.find(std::string(shure::silentHint).substr(1)),
            std::string::npos);
  Traffic unanswered({fakeClock, fakeClock});
  unanswered.sent("{}");
  // This hint is looked for in the advice, not in the description of what was seen, unlike the two
  // above.
  EXPECT_NE(diagnose(silentEwdx(), unanswered, clockNow).todo.find(ssc::legacyModeHint), std::string::npos);
}

TEST(Diagnosis, NamesTheLastRefusal) {
  clockNow = start;
  Traffic traffic({fakeClock, fakeClock});
  traffic.received("< REP MODEL {ULXD4} >");
  traffic.refused("nome X no canal 1");
  traffic.refused("frequência 999,999 MHz no canal 2");
  // Both refusals are counted, but the text must end with the later one, on channel 2.
  auto diagnosis = diagnose(shure(true), traffic, clockNow);
  EXPECT_NE(diagnosis.seen.find("2 mudanças"), std::string::npos) << diagnosis.seen;
  EXPECT_NE(diagnosis.seen.find("frequência 999,999 MHz no canal 2."), std::string::npos) << diagnosis.seen;
}

}  // namespace
}  // namespace lintera
