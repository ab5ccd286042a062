// Shure receivers as the control app sees them through the API: added, listed,
// changed, removed, restored and lost, with a scripted receiver on loopback.

#include <algorithm>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/probes.h"
#include "support/child_process.h"
#include "support/fake_shure.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// The model first: it says what else the receiver can be asked.
constexpr const char* identityQuery = "< GET MODEL >< GET DEVICE_ID >< GET FW_VER >";
// What the control app is told when the receiver refuses 524.125 MHz.
const std::string refused524 = "o receptor recusou 524.125 MHz (fora da faixa dele ou fora do passo)";
// ... and when the connection ends while a change waits for its confirmation.
const std::string dropped = "a conexão caiu antes da confirmação";

// Two channels: one with a transmitter on, one without.
sim::ShureReceiver stageReceiver() {
  sim::ShureReceiver receiver = scriptedShure("SLXD4D", "Palco A", "G58", "2.4.10.0");
  receiver.channels[1] = {"Vocal 1", 550000, "1,01", "SLXD2", 4, 325, 1, -37, -18};
  // Channel 2 is the slot without a transmitter: model UNKNOWN, 255 bars and 65535 minutes must
  // come out of the API as an empty txModel, null batt and battMin and txOn false. Its -120 levels
  // are ordinary readings and stay numbers.
  receiver.channels[2] = {"Baixo", 606125, "2,05", "UNKNOWN", 255, 65535, 2, -120, -120};
  return receiver;
}

// What /api/devices shows for stageReceiver once it has sent meter reports, without time stamps.
ordered_json stageReceiverListed(const FakeShure& receiver) {
  // Key order is part of the expectation: ordered_json keeps its members in a sequence and
  // compares them in that sequence, so a field moved in the API's reply fails the comparison even
  // when its value is right.
  return {{"id", receiver.address()},
          {"host", "127.0.0.1"},
          {"port", receiver.port()},
          {"brand", "Shure"},
          {"model", "SLXD4D"},
          {"name", "Palco A"},
          {"band", "G58"},
          {"fw", "2.4.10.0"},
          {"online", true},
          {"error", ""},
          {"channels",
           {{{"ch", 1},
             {"name", "Vocal 1"},
             {"freqKHz", 550000},
             {"groupChan", "1,01"},
             {"rssi", -37},
             {"audio", -18},
             {"batt", 4},
             {"battUnit", "bars"},
             {"battMin", 325},
             {"txModel", "SLXD2"},
             {"txOn", true}},
            {{"ch", 2},
             {"name", "Baixo"},
             {"freqKHz", 606125},
             {"groupChan", "2,05"},
             {"rssi", -120},
             {"audio", -120},
             {"batt", nullptr},
             {"battUnit", ""},
             {"battMin", nullptr},
             {"txModel", ""},
             {"txOn", false}}}}};
}

// The fast timings, with time enough for the whole channel report to arrive on a busy
// machine before the program decides whether it needs the single-channel queries.
DriverTimings unhurriedTimings() {
  DriverTimings timings = fastDriverTimings();
  // AsksForIdentityChannelsMetersAndBatteriesOnConnecting counts on this delay: it expects no <
  // GET 1 ALL > from the driver, which holds when the answer to < GET 0 ALL > is in before the
  // delay ends.
  timings.shure.channelSetupDelay = 600ms;
  return timings;
}

// The text must match exactly, so an online device with a leftover error does not pass for a
// healthy one. A device missing from the list gives false instead of failing, which lets
// eventually() keep asking.
bool listedAs(TestProgram& program, const std::string& id, bool online, const std::string& error) {
  auto device = listedDevice(program, id);
  return !device.is_null() && device["online"] == online && device["error"] == error;
}

// Both channels listed with every property that the channel query reports (RSSI comes last).
bool channelsReported(const ordered_json& device) {
  // The count has to be checked first: all_of over an empty array is true, so a device listed
  // before its channels arrived would pass as reported. The null check keeps the const operator[]
  // from throwing on a device not listed yet.
  if (device.is_null() || device["channels"].size() != 2) return false;
  return std::all_of(device["channels"].begin(), device["channels"].end(),
                     [](const ordered_json& channel) { return !channel["rssi"].is_null(); });
}

// A null audio means that no level has come in for that channel yet. A silent channel still counts
// as metered, since its -120 is a value: channel 2 of stageReceiver passes this way.
bool channelsMetered(const ordered_json& device) {
  return channelsReported(device) &&
         std::all_of(device["channels"].begin(), device["channels"].end(),
                     [](const ordered_json& channel) { return !channel["audio"].is_null(); });
}

// The device without its time stamps, which must have been set.
ordered_json withoutTimes(ordered_json device) {
  // The stamps differ from run to run, so they are checked for being set and then erased to leave
  // a value that can be compared whole. The device is taken by value: erasing here leaves the
  // caller's copy as it was. A stamp that is absent makes get() throw.
  EXPECT_GT(device["lastSeen"].get<int64_t>(), 0);
  device.erase("lastSeen");
  for (auto& channel : device["channels"]) {
    EXPECT_GT(channel["updated"].get<int64_t>(), 0);
    channel.erase("updated");
  }
  return device;
}

// A reply of 200 does not mean that the channels are known, so this waits for them too. The
// ASSERTs end just this helper, not the test that calls it; callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop there as well.
void addAndWaitForChannels(TestProgram& program, const FakeShure& receiver) {
  auto reply = add(program, receiver.address());
  ASSERT_EQ(reply.status, 200) << reply.body;
  ASSERT_TRUE(eventually([&] { return channelsReported(listedDevice(program, receiver.address())); }));
}

// Builds the expected entry of an apply reply: the request echoed, then ok, then error if there is
// one. The two are independent, since a change whose name was not taken is still ok and carries
// the error as a warning. The order of the assignments matters to ordered_json's comparison.
ordered_json resultOf(ordered_json requested, bool ok, const std::string& error) {
  requested["ok"] = ok;
  if (!error.empty()) requested["error"] = error;
  return requested;
}

// Blocks until the program has replied for the whole batch, so a test that must act while a change
// waits has to call it from another thread. The status is checked with EXPECT because ASSERT
// cannot be used in a function that returns a value.
ordered_json applied(TestProgram& program, const ordered_json& changes) {
  auto reply = program.api("/api/apply", ordered_json{{"changes", changes}}.dump());
  EXPECT_EQ(reply.status, 200);
  return reply.json()["results"];
}

// The commands of the program's driver, in arrival order: without the questions by which each
// add by address first learns that a receiver answers there.
std::vector<std::string> driverCommands(const FakeShure& receiver) {
  auto all = receiver.commands();
  std::vector<std::string> commands;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The add's question is told apart by what follows it: < GET 1 ALL > comes right after its <
    // GET MODEL >, while the driver goes on with < GET DEVICE_ID >. From MODEL, 1 ALL, MODEL,
    // DEVICE_ID, FW_VER the last three remain. The inner ++i together with the loop's own drops
    // both halves of the pair. A < GET MODEL > at the very end is kept, as nothing after it marks
    // it as the add's.
    if (all[i] == "< GET MODEL >" && i + 1 < all.size() && all[i + 1] == "< GET 1 ALL >") {
      ++i;
      continue;
    }
    commands.push_back(all[i]);
  }
  return commands;
}

// The commands received that the test picks, in arrival order.
template <typename Picks>
std::vector<std::string> commandsWhere(const FakeShure& receiver, Picks picks) {
  std::vector<std::string> picked;
  for (const auto& command : driverCommands(receiver))
    if (picks(command)) picked.push_back(command);
  return picked;
}

bool mentions(const std::string& command, const std::string& word) { return command.find(word) != std::string::npos; }

bool received(const FakeShure& receiver, const std::string& command) { return receiver.timesReceived(command) > 0; }

// Everything the program sent before the next battery poll has arrived once that poll has.
void waitForNextPoll(const FakeShure& receiver) {
  // The count is taken first and must then grow, so a poll that had already arrived does not end
  // the wait. Tests use this before claiming that a command was not sent.
  auto polls = [&] { return receiver.timesReceived("< GET 1 TX_BATT_BARS >"); };
  auto before = polls();
  ASSERT_TRUE(eventually([&] { return polls() > before; }));
}

ordered_json rememberedHosts(const TemporaryFolder& folder) {
  auto config = readConfig(folder.path());
  // Null while there is no readable configuration, which equals no array, not even an empty one. A
  // test waiting for an empty host list is therefore not satisfied by a file that is not there.
  return config.is_object() ? config["hosts"] : ordered_json();
}

// One receiver and the program, before the control app has added it.
struct Stage {
  // The order of the members matters: program is built from folder's path, and id from receiver's
  // address. Destruction runs backwards, so the program ends while the receiver and the folder it
  // uses still exist.
  explicit Stage(DriverTimings timings = unhurriedTimings()) : program(folder.path(), timings) {}
  TemporaryFolder folder;
  FakeShure receiver{stageReceiver()};
  TestProgram program;
  const std::string id = receiver.address();
};

// The same list must come out however the bytes are cut: a frame may end inside a read, or several
// may come in one. Each way of delivery gets its own receiver, program and folder, so nothing read
// in one round can fill a gap in the next.
TEST(ShureReceiver, ListsWhatTheReceiverReportsHoweverItsFramesArrive) {
  const std::vector<std::pair<std::string, sim::Delivery>> deliveries = {
      {"one frame per write, line ends", sim::Delivery::framePerWrite},
      {"several frames per write", sim::Delivery::answerPerWrite},
      {"frames split across writes", sim::Delivery::splitFrames},
  };
  for (const auto& [description, delivery] : deliveries) {
    SCOPED_TRACE(description);
    Stage stage;
    // Set before the add, so that the answers to the add's own question already arrive in this
    // shape.
    stage.receiver.deliver(delivery);
    auto reply = add(stage.program, stage.id);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"id\":\"" + stage.id + "\",\"ok\":true}\n");
    // The expected list contains audio levels, so waiting for reported channels alone would
    // compare too early.
    ASSERT_TRUE(eventually([&] { return channelsMetered(listedDevice(stage.program, stage.id)); }));
    EXPECT_EQ(withoutTimes(listedDevice(stage.program, stage.id)), stageReceiverListed(stage.receiver));
  }
}

TEST(ShureReceiver, AsksForIdentityChannelsMetersAndBatteriesOnConnecting) {
  Stage stage;
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));
  // The same address again is the same receiver, with no second driver.
  EXPECT_EQ(add(stage.program, stage.id).body, "{\"id\":\"" + stage.id + "\",\"ok\":true}\n");
  // The three questions about channel 2, back to back as the poll sends them. Once they have
  // arrived, the commands of the connection's setup are in the record, and the exact counts below,
  // above all the count of zero, mean something.
  const std::string batteryPoll = "< GET 2 TX_BATT_BARS >< GET 2 TX_BATT_MINS >< GET 2 TX_MODEL >";
  ASSERT_TRUE(eventually([&] { return stage.receiver.receivedBytes().find(batteryPoll) != std::string::npos; }));
  ASSERT_TRUE(eventually([&] { return channelsMetered(listedDevice(stage.program, stage.id)); }));

  // The add's own questions first, then the driver's.
  EXPECT_TRUE(stage.receiver.receivedBytes().starts_with(std::string(shure::identityQuery) + identityQuery))
      << stage.receiver.receivedBytes();
  auto meterRates = commandsWhere(stage.receiver, [](const auto& command) { return mentions(command, "METER_RATE"); });
  // Sorted because the test claims one setting for each channel, not which channel comes first.
  std::sort(meterRates.begin(), meterRates.end());
  EXPECT_EQ(meterRates, (std::vector<std::string>{"< SET 1 METER_RATE 01000 >", "< SET 2 METER_RATE 01000 >"}));
  // driverCommands leaves out the add's < GET 1 ALL >, so the zero below speaks of the driver
  // alone.
  auto commands = driverCommands(stage.receiver);
  EXPECT_EQ(countOf(commands, "< GET 1 ALL >"), 0) << "channels were known, no single-channel query needed";
  EXPECT_EQ(countOf(commands, "< GET MODEL >"), 1);
  EXPECT_EQ(countOf(commands, "< GET RF_BAND >"), 1);
  EXPECT_EQ(countOf(commands, "< GET 0 ALL >"), 1);
  // Still one line after two adds: the second found the receiver already there.
  EXPECT_EQ(countOf(logMessages(stage.program), "Receptor adicionado: Shure " + stage.id), 1);
}

TEST(ShureReceiver, ChannelsComeOneByOneWhenTheFullQueryIsRefused) {
  Stage stage;
  // Refused before the add, so the driver's first < GET 0 ALL > already fails and the channels
  // have to come from the single queries.
  stage.receiver.refuseFullQuery(true);
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));

  auto channels = listedDevice(stage.program, stage.id)["channels"];
  EXPECT_EQ(channels[0]["name"], "Vocal 1");
  EXPECT_EQ(channels[0]["freqKHz"], 550000);
  EXPECT_EQ(channels[1]["name"], "Baixo");
  EXPECT_EQ(channels[1]["freqKHz"], 606125);
  // The add's own question about channel 1 is answered on the connection the driver goes on with.
  std::vector<std::string> fullQueries;
  // Reads the plain record, not driverCommands, which would drop the add's < GET 1 ALL > and leave
  // two queries instead of three. Comparing the whole list also rules out a channel asked twice:
  // channel 1 was answered to the add and is not asked again.
  for (const auto& command : stage.receiver.commands())
    if (command.ends_with(" ALL >")) fullQueries.push_back(command);
  std::sort(fullQueries.begin(), fullQueries.end());
  EXPECT_EQ(fullQueries, (std::vector<std::string>{"< GET 0 ALL >", "< GET 1 ALL >", "< GET 2 ALL >"}))
      << "every channel of a dual receiver, and no more";
}

// Each case sets how the receiver answers and checks the four places where the outcome shows: the
// API's result, the log line, the command sent and the listed channel. An unconfirmed change must
// leave the list at what the receiver last reported, 550000 kHz, not at what was asked for.
TEST(ShureReceiver, FrequencyChangeEndsAsTheReceiverAnswers) {
  struct Case {
    std::string description;
    sim::FrequencyAnswer answer;
    sim::TuningReport report;
    int64_t kHz;
    std::string megahertz;  // as the log writes kHz
    std::string error;      // empty: confirmed
    int64_t listedKHz;
    std::string listedGroupChan;
  };
  // With this report the receiver says nothing about group and channel, so the listed 1,01 stays
  // even after tuning to 524125. In the last case it reports them ahead of the frequency: the list
  // takes --,-- and the change must still be confirmed by the 602125 that follows.
  const auto onlyFrequency = sim::TuningReport::frequencyOnly;
  const std::vector<Case> cases = {
      {"echoed", sim::FrequencyAnswer::tune, onlyFrequency, 524125, "524.125", "", 524125, "1,01"},
      {"refused", sim::FrequencyAnswer::refuse, onlyFrequency, 524125, "524.125", refused524, 550000, "1,01"},
      {"another frequency echoed", sim::FrequencyAnswer::stay, onlyFrequency, 524125, "524.125",
       "o receptor ficou em 550.000 MHz em vez de 524.125 MHz", 550000, "1,01"},
      {"no answer within the wait", sim::FrequencyAnswer::ignore, onlyFrequency, 524125, "524.125",
       "o receptor não confirmou a mudança", 550000, "1,01"},
      {"connection lost while waiting", sim::FrequencyAnswer::dropConnection, onlyFrequency, 524125, "524.125", dropped,
       550000, "1,01"},
      {"group and channel reported before the frequency", sim::FrequencyAnswer::tune,
       sim::TuningReport::groupChannelFirst, 602125, "602.125", "", 602125, "--,--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Stage stage;
    ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));
    stage.receiver.answerFrequencyWith(c.answer, c.report);
    bool ok = c.error.empty();
    // An empty name makes this a change of frequency alone; no CHAN_NAME command belongs to it.
    auto requested = changeOf(stage.id, 1, c.kHz, "");

    EXPECT_EQ(applied(stage.program, ordered_json::array({requested})),
              ordered_json::array({resultOf(requested, ok, c.error)}));
    std::string description = listedLabel(stage.program, stage.id) + " canal 1: " + c.megahertz + " MHz";
    // The first word is padded to ten columns, so "Enviado" takes three spaces and "Recusado" two.
    // countOf compares whole messages, so the spaces count.
    std::string logged = ok ? "Enviado   " + description + ", confirmado pelo receptor"
                            : "Recusado  " + description + ": " + c.error;
    EXPECT_EQ(countOf(logMessages(stage.program), logged), 1);
    // Checked in the failing cases too: the verdict must come from the receiver, not from the
    // program holding the command back.
    EXPECT_TRUE(received(stage.receiver, "< SET 1 FREQUENCY " + std::to_string(c.kHz) + " >"));
    auto channel = listedDevice(stage.program, stage.id)["channels"][0];
    EXPECT_EQ(channel["freqKHz"], c.listedKHz);
    EXPECT_EQ(channel["groupChan"], c.listedGroupChan);
  }
}

// The frequency part decides ok, so a name that fails in any of these ways gives a warning with ok
// still true. Cleaning strips accents and cuts to eight characters: "Ação Principal" becomes "Acao
// Principal" and then "Acao Pri". "!!!" loses everything, and then no command may go out.
TEST(ShureReceiver, NameChangeIsCleanedSentAndConfirmed) {
  const std::string nameFailed = "frequência OK, mas o nome não foi aceito: ";
  struct Case {
    std::string description;
    sim::NameAnswer answer;
    std::string name;
    std::string sent;   // empty: nothing is sent
    std::string error;  // a warning: the change is still ok
    std::string listedName;
  };
  const std::vector<Case> cases = {
      {"cleaned and echoed", sim::NameAnswer::store, "Ação Principal", "< SET 1 CHAN_NAME {Acao Pri} >", "",
       "Acao Pri"},
      {"refused", sim::NameAnswer::refuse, "Baixo 2", "< SET 1 CHAN_NAME {Baixo 2} >", nameFailed + "nome recusado",
       "Vocal 1"},
      {"no answer within the wait", sim::NameAnswer::ignore, "Voz", "< SET 1 CHAN_NAME {Voz} >",
       nameFailed + "sem confirmação", "Vocal 1"},
      {"nothing left after cleaning", sim::NameAnswer::store, "!!!", "",
       nameFailed + "nenhum caractere do nome é aceito pelo receptor", "Vocal 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Stage stage;
    ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));
    stage.receiver.answerNamesWith(c.answer);
    // A frequency of 0 asks for no retuning, just the new name.
    auto requested = changeOf(stage.id, 1, 0, c.name);

    EXPECT_EQ(applied(stage.program, ordered_json::array({requested})),
              ordered_json::array({resultOf(requested, true, c.error)}));
    // A name-only change: no frequency in the line.
    std::string description = listedLabel(stage.program, stage.id) + " canal 1: \"" + c.name + "\"";
    // The log quotes the name as it was requested, not as it was cleaned, so the first case logs
    // "Ação Principal" although "Acao Pri" was sent.
    std::string logged = "Enviado   " + description +
                         (c.error.empty() ? ", confirmado pelo receptor" : ", aviso: " + c.error);
    EXPECT_EQ(countOf(logMessages(stage.program), logged), 1);
    // Needed for the case where nothing is sent: a command still on its way would otherwise be
    // missed. It also gives a second attempt after a refusal or a silence time to show up, and the
    // comparison below allows just one command.
    ASSERT_NO_FATAL_FAILURE(waitForNextPoll(stage.receiver));
    auto nameCommands = commandsWhere(stage.receiver,
                                      [](const auto& command) { return mentions(command, "CHAN_NAME"); });
    EXPECT_EQ(nameCommands, c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    EXPECT_EQ(listedDevice(stage.program, stage.id)["channels"][0]["name"], c.listedName);
  }
}

// The refusal sits between two changes for another receiver, so the test shows both that results
// keep the order of the request across receivers and that one receiver's refusal does not stop the
// other's changes.
TEST(ShureReceiver, BatchResultsComeBackInRequestOrder) {
  Stage stage;
  FakeShure refusing{stageReceiver()};
  refusing.answerFrequencyWith(sim::FrequencyAnswer::refuse);
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, refusing));

  auto first = changeOf(stage.id, 1, 524125, "");
  auto refused = changeOf(refusing.address(), 1, 524125, "");
  auto last = changeOf(stage.id, 2, 606000, "Ação Principal");
  EXPECT_EQ(
      applied(stage.program, ordered_json::array({first, refused, last})),
      ordered_json::array({resultOf(first, true, ""), resultOf(refused, false, refused524), resultOf(last, true, "")}));

  // One receiver's changes go out one after the other, in request order.
  auto changes = commandsWhere(stage.receiver, [](const auto& command) {
    // Meter rates are SET commands as well, but they come from setting up the connection and not
    // from the batch.
    return command.starts_with("< SET") && !mentions(command, "METER_RATE");
  });
  // Within one change the frequency goes out before the name, as channel 2 shows.
  EXPECT_EQ(changes, (std::vector<std::string>{"< SET 1 FREQUENCY 524125 >", "< SET 2 FREQUENCY 606000 >",
                                               "< SET 2 CHAN_NAME {Acao Pri} >"}));
  auto messages = logMessages(stage.program);
  const std::string label = listedLabel(stage.program, stage.id);
  auto firstLogged = std::find(messages.begin(), messages.end(),
                               "Enviado   " + label + " canal 1: 524.125 MHz, confirmado pelo receptor");
  auto lastLogged = std::find(
      messages.begin(), messages.end(),
      "Enviado   " + label + " canal 2: 606.000 MHz \"Ação Principal\", confirmado pelo receptor");
  // Both lines must be found before their places are compared: a missing last line would be end(),
  // which lies after any line found, and the order check would pass.
  ASSERT_NE(firstLogged, messages.end());
  ASSERT_NE(lastLogged, messages.end());
  EXPECT_LT(firstLogged, lastLogged);
  EXPECT_EQ(countOf(messages, "Recusado  " + listedLabel(stage.program, refusing.address()) +
                                  " canal 1: 524.125 MHz: " + refused524),
            1);
}

TEST(ShureReceiver, RemovedReceiverIsForgottenAndLetGo) {
  Stage stage;
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));
  // Wait until the receiver has been saved. Otherwise the empty list expected after the removal
  // could be one from before the add was written.
  ASSERT_TRUE(eventually([&] { return rememberedHosts(stage.folder) == ordered_json::array({stage.id + "|Shure"}); }));

  auto reply = stage.program.api("/api/remove", ordered_json{{"id", stage.id}}.dump());
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
  // Saves are written off the loop.
  EXPECT_TRUE(eventually([&] { return rememberedHosts(stage.folder) == ordered_json::array(); }));
  EXPECT_TRUE(listedDevice(stage.program, stage.id).is_null());
  EXPECT_TRUE(eventually([&] { return stage.receiver.openConnections() == 0; }));
  // Counted after the connection has closed, so that any increase during the pause below can only
  // be a new attempt to connect.
  int accepted = stage.receiver.connectionsAccepted();
  // Several of the test's reconnection pauses: a driver that outlived its receiver would be back by now.
  std::this_thread::sleep_for(5 * fastDriverTimings().shure.retryAfterLoss);
  EXPECT_EQ(stage.receiver.connectionsAccepted(), accepted);
}

// The second program is never told about the receiver: it must take it from the folder the first
// one left behind, connect and list the same values.
TEST(ShureReceiver, RememberedReceiverIsBackAfterARestart) {
  TemporaryFolder folder;
  FakeShure receiver{stageReceiver()};
  const auto remembered = ordered_json::array({receiver.address() + "|Shure"});
  {
    // The inner scope ends the first program before the second opens the same folder, so the two
    // never write one configuration at the same time.
    TestProgram first(folder.path(), unhurriedTimings());
    ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(first, receiver));
    ASSERT_TRUE(eventually([&] { return rememberedHosts(folder) == remembered; }));
  }
  // With the old connection gone, what the second program lists comes over a connection of its
  // own.
  ASSERT_TRUE(eventually([&] { return receiver.openConnections() == 0; }));

  TestProgram second(folder.path(), unhurriedTimings());
  // Checked without waiting: the remembered receiver must have been added by the time the
  // program's constructor returns.
  EXPECT_EQ(countOf(logMessages(second), "Receptor adicionado: Shure " + receiver.address()), 1);
  EXPECT_TRUE(eventually([&] { return channelsMetered(listedDevice(second, receiver.address())); }));
  EXPECT_EQ(withoutTimes(listedDevice(second, receiver.address())), stageReceiverListed(receiver));
  // Restoring must not write the receiver down a second time.
  EXPECT_EQ(rememberedHosts(folder), remembered);
}

TEST(ShureReceiver, ReceiverThatGoesAwayIsShownOfflineAndComesBackByItself) {
  DriverTimings timings = unhurriedTimings();
  timings.shure.retryAfterLoss = 1s;  // long enough to see the lost connection in the list
  Stage stage(timings);
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));
  ASSERT_TRUE(eventually([&] { return channelsMetered(listedDevice(stage.program, stage.id)); }));

  // Listening stops before the connections are dropped; in the other order the driver could
  // connect again in between and the loss might never show.
  stage.receiver.stopListening();
  stage.receiver.dropConnections();
  EXPECT_TRUE(
      eventually([&] { return listedAs(stage.program, stage.id, false, "conexão perdida, tentando de novo…"); }));
  // Heard before: since when it is silent.
  EXPECT_TRUE(eventually([&] {
    // The expected text is built from the device's own lastSeen, the time the list gives for the
    // last sign of life. It replaces the message about the lost connection, which is shown for a
    // while first, so the two are awaited in this order.
    auto device = listedDevice(stage.program, stage.id);
    return listedAs(stage.program, stage.id, false, silentSince(device["lastSeen"].get<int64_t>()));
  }));
  EXPECT_EQ(listedDevice(stage.program, stage.id)["channels"].size(), 2u) << "channels stay while offline";

  stage.receiver.listenAgain();
  EXPECT_TRUE(eventually([&] { return listedAs(stage.program, stage.id, true, ""); }));
  // A new connection starts over: identity, channels and meter reports.
  EXPECT_TRUE(eventually([&] { return countOf(driverCommands(stage.receiver), "< GET MODEL >") == 2; }));
  EXPECT_TRUE(eventually([&] { return stage.receiver.timesReceived("< SET 1 METER_RATE 01000 >") == 2; }));
}

TEST(ShureReceiver, RemovalEndsAWaitingFrequencyChangeAtOnce) {
  DriverTimings timings = unhurriedTimings();
  timings.shure.frequencyConfirmation = 10s;  // only the removal can end the wait in time
  Stage stage(timings);
  ASSERT_NO_FATAL_FAILURE(addAndWaitForChannels(stage.program, stage.receiver));
  stage.receiver.answerFrequencyWith(sim::FrequencyAnswer::ignore);
  auto requested = changeOf(stage.id, 1, 524125, "");

  // The request does not return while the change waits for its confirmation, so it runs on a
  // thread of its own. Its future is declared after stage: if the ASSERT below ends the test
  // early, the future's destructor waits for the call while the program still exists.
  auto results = std::async(std::launch::async,
                            [&] { return applied(stage.program, ordered_json::array({requested})); });
  // The removal has to meet a change that is already waiting, so the command must have reached the
  // receiver first.
  ASSERT_TRUE(eventually([&] { return received(stage.receiver, "< SET 1 FREQUENCY 524125 >"); }));
  stage.program.api("/api/remove", ordered_json{{"id", stage.id}}.dump());
  // A removal ends the wait with the same error as a lost connection, and the caller gets a result
  // instead of an aborted request.
  EXPECT_EQ(results.get(), ordered_json::array({resultOf(requested, false, dropped)}));
}

TEST(ShureReceiver, SilentReceiverIsLetGoAtTheFrameDeadlineAndTriedAgain) {
  DriverTimings timings = fastDriverTimings();
  // Long enough for the driver's first questions to arrive and be counted before the connection is
  // given up.
  timings.shure.firstFrameDeadline = 1500ms;
  timings.shure.retryAfterLoss = 1s;
  Stage stage(timings);
  stage.receiver.keepSilent(true);
  // The add succeeds although the receiver says nothing: here a host accepted the connection,
  // unlike in AddWhereNothingAnswersIsNotFound, where the port is closed and the reply is 404.
  ASSERT_EQ(add(stage.program, stage.id).status, 200);
  ASSERT_TRUE(eventually([&] { return countOf(driverCommands(stage.receiver), "< GET MODEL >") >= 1; }));
  // Read once the driver has asked its first question, so its present connection is already
  // counted and a higher number means another try.
  int accepted = stage.receiver.connectionsAccepted();

  // An accepted connection is no sign of life: the likely cause is shown once nothing came.
  EXPECT_TRUE(eventually([&] { return listedAs(stage.program, stage.id, false, std::string(shure::silentHint)); }));
  EXPECT_TRUE(eventually([&] { return stage.receiver.connectionsAccepted() > accepted; }));
  EXPECT_TRUE(listedDevice(stage.program, stage.id)["channels"].empty());
}

// A failed add must explain itself and leave nothing behind. The reply names the address as it was
// understood, without the spaces typed around it, so all three spellings give the same text.
TEST(ShureReceiver, AddWhereNothingAnswersIsNotFound) {
  TemporaryFolder folder;
  TestProgram program(folder.path());
  const std::string address = "127.0.0.1:" + std::to_string(freePort());
  // Spaces around the address, also the no-break and other Unicode spaces of pasted text, are dropped.
  for (const std::string& typed : {address, "  " + address + "\t", "\u00a0" + address + "\u2003"}) {
    SCOPED_TRACE(typed);
    auto reply = add(program, typed);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body,
              "{\"error\":\"nenhum receptor respondeu em " + address +
                  " (Shure: TCP 2202 · Sennheiser: UDP 45) · EW-DX com firmware 4 ou mais novo: ative o Legacy Mode no "
                  "WSM\"}\n");
  }
  // None of the three attempts may leave an entry in the list.
  EXPECT_EQ(program.api("/api/devices").json()["devices"], ordered_json::array());
}

}  // namespace
}  // namespace lintera::testing
