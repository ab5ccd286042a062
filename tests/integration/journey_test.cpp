// The control app's whole path through the program, against emulated receivers of
// both brands on loopback: greeting, adding, listing, a batch of changes that the
// receivers confirm, refuse or leave unanswered, removal, and a restart that
// brings the remembered receivers back.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/units.h"
#include "receptor_sim/emulator_thread.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

enum Receiver { slxd, ulxd, axient, ewdxA, ewdxB };

sim::SimSettings stage() {
  sim::SimSettings settings;
  for (auto family : {sim::ShureFamily::slxd, sim::ShureFamily::ulxd, sim::ShureFamily::axient})
    settings.receivers.push_back({family, sim::Place{0x7F000001, 0, 1}});
  for (int i = 0; i < 2; ++i) settings.receivers.push_back({std::nullopt, sim::Place{0x7F000001, 0, 1}});
  // Meter frames soon after they are asked for, whatever rate.
  settings.meterInterval = 100ms;
  return settings;
}

DriverTimings journeyTimings() {
  DriverTimings timings = fastDriverTimings();
  // Time for the whole channel report before the program decides it needs the single-channel queries.
  timings.shure.channelSetupDelay = 600ms;
  return timings;
}

class Journey {
 public:
  Journey() : emulator_(stage()) { start(); }

  // A new program on the same configuration folder.
  void restart() {
    program_.reset();
    start();
  }

  TestProgram& program() { return *program_; }
  sim::EmulatorThread& emulator() { return emulator_; }
  std::string id(Receiver receiver) const { return emulator_.receivers().at(receiver).address; }

  ordered_json listed(Receiver receiver) { return listedDevice(*program_, id(receiver)); }

  // Online with both channels, each with its frequency and, for the SLX-D, its meter values; for
  // an EW-DX, its RF level and battery.
  bool ready(Receiver receiver) {
    ordered_json device = listed(receiver);
    if (device.is_null() || device["online"] != true || device["channels"].size() != 2) return false;
    return std::all_of(device["channels"].begin(), device["channels"].end(), [&](const ordered_json& channel) {
      return channel["freqKHz"] != 0 && (receiver != slxd || !channel["audio"].is_null()) &&
             (receiver < ewdxA || (!channel["rssi"].is_null() && !channel["batt"].is_null()));
    });
  }

  std::ptrdiff_t timesLogged(const std::string& message) { return countOf(logMessages(*program_), message); }

  ordered_json remembered() { return readConfig(folder_.path())["hosts"]; }

 private:
  void start() { program_ = std::make_unique<TestProgram>(folder_.path(), journeyTimings()); }

  TemporaryFolder folder_;
  sim::EmulatorThread emulator_;
  std::unique_ptr<TestProgram> program_;
};

struct Change {
  std::string id;
  int ch;
  int64_t kHz;
  std::string name;
  std::string error;  // empty: confirmed

  ordered_json requested() const { return changeOf(id, ch, kHz, name); }
  ordered_json result() const {
    ordered_json result = requested();
    result["ok"] = error.empty();
    if (!error.empty()) result["error"] = error;
    return result;
  }
  // receiver: how the log names it.
  std::string logLine(const std::string& receiver) const {
    std::string description = receiver + " canal " + std::to_string(ch);
    if (kHz > 0) description += ": " + megahertz(kHz) + " MHz";
    if (!name.empty()) description += (kHz > 0 ? " \"" : ": \"") + name + "\"";
    return error.empty() ? "Enviado   " + description + ", confirmado pelo receptor"
                         : "Recusado  " + description + ": " + error;
  }
};

TEST(Journey, FromGreetingThroughChangesToARestart) {
  Journey journey;
  TestProgram& program = journey.program();

  // Greeting: a wrong code is told apart from the right one, and opens nothing.
  std::string code = program.code();
  std::string wrong = code;
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  EXPECT_EQ(program.request("POST", "/api/hello", "", {{"X-Lintera-Code", wrong}}).body,
            "{\"app\":\"Quorvex Lintera\",\"paired\":false,\"version\":\"" LINTERA_VERSION "\"}\n");
  EXPECT_EQ(program.request("POST", "/api/hello", "", {{"X-Lintera-Code", code}}).body,
            "{\"app\":\"Quorvex Lintera\",\"paired\":true,\"version\":\"" LINTERA_VERSION "\"}\n");
  auto refused = program.request("POST", "/api/add", "{\"host\":\"" + journey.id(slxd) + "\"}",
                                 {{"X-Lintera-Code", wrong}});
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, "{\"error\":\"Código de pareamento incorreto.\"}\n");

  // Adding each receiver by the address the user types.
  for (Receiver receiver : {slxd, ulxd, axient, ewdxA, ewdxB}) {
    auto reply = add(program, journey.id(receiver));
    EXPECT_EQ(reply.body, "{\"id\":\"" + journey.id(receiver) + "\",\"ok\":true}\n");
    std::string brand = receiver < ewdxA ? "Shure" : "Sennheiser";
    EXPECT_EQ(journey.timesLogged("Receptor adicionado: " + brand + " " + journey.id(receiver)), 1);
  }
  for (Receiver receiver : {slxd, ulxd, axient, ewdxA, ewdxB})
    ASSERT_TRUE(eventually([&] { return journey.ready(receiver); })) << journey.listed(receiver).dump();

  // The list: each family's own words end up as the same fields.
  struct Listed {
    Receiver receiver;
    std::string brand, model, band;
    ordered_json firstChannel;
  };
  auto shureChannel = [](const std::string& txModel, ordered_json audio) {
    return ordered_json{{"ch", 1},        {"name", "Mic 1"},    {"freqKHz", 472125}, {"groupChan", "1,01"},
                        {"rssi", -48},    {"audio", audio},     {"batt", 5},         {"battUnit", "bars"},
                        {"battMin", 285}, {"txModel", txModel}, {"txOn", true}};
  };
  const ordered_json sennheiserChannel = {{"ch", 1},          {"name", "Mic 1"}, {"freqKHz", 473200}, {"rssi", -54.5},
                                          {"audio", nullptr}, {"batt", 80},      {"battUnit", "%"},   {"battMin", 450},
                                          {"txModel", ""},    {"txOn", true}};
  const Listed expected[] = {
      {slxd, "Shure", "SLXD4D", "G58", shureChannel("SLXD2", -21)},
      {ulxd, "Shure", "ULXD4D", "", shureChannel("ULXD2", -21)},
      {axient, "Shure", "AD4D", "G57", shureChannel("AD2", -21)},
      {ewdxA, "Sennheiser", "EWDX2CHD", "", sennheiserChannel},
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.model);
    ordered_json device = journey.listed(row.receiver);
    EXPECT_EQ(device["brand"], row.brand);
    EXPECT_EQ(device["model"], row.model);
    EXPECT_EQ(device["name"], "127.0.0.1");
    EXPECT_EQ(device["band"], row.band);
    EXPECT_EQ(device["error"], "");
    ordered_json channel = device["channels"][0];
    channel.erase("updated");
    EXPECT_EQ(channel, row.firstChannel);
  }

  // One batch over several receivers of both brands: confirmed, refused and unanswered changes.
  journey.emulator().setFaults(axient, {.delay = 1500ms});
  journey.emulator().setFaults(ewdxB, {.silent = true});
  const std::string notConfirmed = "o receptor não confirmou a mudança";
  auto shureRefusal = [](int64_t kHz) {
    return "o receptor recusou " + megahertz(kHz) + " MHz (fora da faixa dele ou fora do passo)";
  };
  const std::vector<Change> changes = {
      {journey.id(slxd), 1, 480000, "Voz Principal", ""},
      {journey.id(ewdxA), 1, 520000, "Solo", ""},
      {journey.id(ulxd), 2, 480010, "", shureRefusal(480010)},
      {journey.id(ewdxA), 2, 560000, "",
       "o receptor recusou 560.000 MHz: fora da faixa dele ou fora do passo (valor não aceito · código 406)"},
      {journey.id(axient), 1, 500000, "", notConfirmed},
      {journey.id(ewdxB), 1, 500000, "", notConfirmed},
      {journey.id(slxd), 2, 0, "Baixo", ""},
      {journey.id(ulxd), 1, 520000, "Ação 2", ""},
      {"127.0.0.1:9", 1, 500000, "", "receptor não encontrado"},
      {journey.id(slxd), 1, 520000, "", shureRefusal(520000)},
  };
  ordered_json requested = ordered_json::array();
  ordered_json results = ordered_json::array();
  for (const auto& change : changes) {
    requested.push_back(change.requested());
    results.push_back(change.result());
  }
  auto applied = program.api("/api/apply", ordered_json{{"changes", requested}}.dump());
  EXPECT_EQ(applied.status, 200);
  EXPECT_EQ(applied.json(), (ordered_json{{"results", results}}));
  for (const auto& change : changes) {
    std::string line = change.logLine(listedLabel(program, change.id));
    EXPECT_EQ(journey.timesLogged(line), 1) << line;
  }

  // What the receivers took shows in the list, in each family's way: an SLX-D tuned by hand
  // leaves its group and channel, a ULX-D does not say.
  ordered_json slxdChannels = journey.listed(slxd)["channels"];
  EXPECT_EQ(slxdChannels[0]["freqKHz"], 480000);
  EXPECT_EQ(slxdChannels[0]["name"], "Voz Prin");
  EXPECT_EQ(slxdChannels[0]["groupChan"], "--,--");
  EXPECT_EQ(slxdChannels[1]["name"], "Baixo");
  ordered_json ulxdChannels = journey.listed(ulxd)["channels"];
  EXPECT_EQ(ulxdChannels[0]["freqKHz"], 520000);
  EXPECT_EQ(ulxdChannels[0]["name"], "Acao 2");
  EXPECT_EQ(ulxdChannels[0]["groupChan"], "1,01");
  EXPECT_EQ(ulxdChannels[1]["freqKHz"], 474125);
  ordered_json ewdxChannels = journey.listed(ewdxA)["channels"];
  EXPECT_EQ(ewdxChannels[0]["freqKHz"], 520000);
  EXPECT_EQ(ewdxChannels[0]["name"], "Solo");
  EXPECT_EQ(ewdxChannels[1]["freqKHz"], 476200);

  // Removal: gone from the list and from the remembered receivers.
  journey.emulator().setFaults(axient, {});
  journey.emulator().setFaults(ewdxB, {});
  EXPECT_EQ(program.api("/api/remove", ordered_json{{"id", journey.id(ewdxB)}}.dump()).body, "{\"ok\":true}\n");
  EXPECT_TRUE(journey.listed(ewdxB).is_null());
  const ordered_json remembered = {journey.id(axient) + "|Shure", journey.id(slxd) + "|Shure",
                                   journey.id(ulxd) + "|Shure", journey.id(ewdxA) + "|Sennheiser"};
  auto sorted = [](ordered_json list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  // Saves are written off the loop.
  EXPECT_TRUE(eventually([&] { return sorted(journey.remembered()) == sorted(remembered); }))
      << journey.remembered().dump();

  // A restart on the same configuration folder brings the remembered receivers back, as they are now.
  journey.restart();
  for (Receiver receiver : {slxd, ulxd, axient, ewdxA}) {
    std::string brand = receiver < ewdxA ? "Shure" : "Sennheiser";
    EXPECT_EQ(journey.timesLogged("Receptor adicionado: " + brand + " " + journey.id(receiver)), 1);
    EXPECT_TRUE(eventually([&] { return journey.ready(receiver); })) << journey.listed(receiver).dump();
  }
  EXPECT_TRUE(journey.listed(ewdxB).is_null());
  EXPECT_EQ(journey.program().api("/api/devices").json()["devices"].size(), 4u);
  EXPECT_EQ(journey.listed(slxd)["channels"][0]["name"], "Voz Prin");
  EXPECT_EQ(journey.listed(ewdxA)["channels"][0]["freqKHz"], 520000);
}

}  // namespace
}  // namespace lintera::testing
