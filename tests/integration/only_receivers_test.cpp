// Conferencing gear, network interfaces and chargers answer on the Shure port too, and some
// hosts accept it and say nothing: only receivers are added, by a scan and by address.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/probes.h"
#include "support/fake_shure.h"
#include "support/fake_ssc.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
using ordered_json = nlohmann::ordered_json;
using namespace std::chrono_literals;

sim::ShureReceiver emulated(sim::ShureFamily family) { return sim::emulatedShure(family, 2, "Sala"); }

std::vector<std::string> listedIds(TestProgram& program) {
  std::vector<std::string> ids;
  auto listed = program.api("/api/devices").json();
  for (const auto& device : listed["devices"]) ids.push_back(device["id"]);
  return ids;
}

TEST(OnlyReceivers, AScanAddsOnlyTheHostsThatAnswerAsReceivers) {
  struct Host {
    sim::ShureFamily family;
    sim::Faults faults;
    bool receiver;
  };
  const std::vector<Host> hosts = {
      {sim::ShureFamily::mxa, {}, false},                     // conferencing gear
      {sim::ShureFamily::slxdPlus, {.silent = true}, false},  // accepts and says nothing
      {sim::ShureFamily::ulxdOld, {}, true},                  // a receiver that keeps its model to itself
      {sim::ShureFamily::slxd, {}, true},
  };
  // One /29 of loopback addresses of this test's own, each host on port 2202 of its own address.
  std::random_device random;
  std::string block;
  std::vector<std::unique_ptr<FakeShure>> running;
  for (int attempt = 0; attempt < 20 && running.size() < hosts.size(); ++attempt) {
    block = "127.72." + std::to_string(1 + random() % 254) + ".";
    running.clear();
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      auto host = fakeShureOnPort2202(block + std::to_string(i + 1), emulated(hosts[i].family), hosts[i].faults);
      if (!host) break;
      running.push_back(std::move(host));
    }
  }
  ASSERT_EQ(running.size(), hosts.size()) << "no loopback block with port 2202 free";

  TemporaryFolder folder;
  TestProgram program(folder.path());
  std::string network = block + "0/29";
  ASSERT_EQ(program.api("/api/discover", ordered_json{{"range", network}}.dump()).status, 200);
  // The two addresses of the block where nothing listens refuse the port, and are named; so is
  // the host that takes the connection and says nothing, with the hint that fits it.
  std::string summary = "Busca concluída em " + network + ": 2 aparelho(s) respondeu(ram). Em 2 endereço(s) (" + block +
                        "5, " + block + "6), " + std::string(shure::refusedHint) + ". Em 1 endereço(s) (" + block +
                        "2), " + std::string(shure::silentHint) + ".";
  EXPECT_TRUE(eventually([&] { return countOf(logMessages(program), summary) > 0; }, 15s)) << [&] {
    std::string log;
    for (const auto& line : logMessages(program)) log += line + "\n";
    return log;
  }();
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < hosts.size(); ++i)
    if (hosts[i].receiver) expected.push_back(block + std::to_string(i + 1) + ":2202");
  EXPECT_EQ(listedIds(program), expected);
  // Every host was asked, also those left out.
  for (const auto& host : running) EXPECT_GE(host->timesReceived("< GET MODEL >"), 1) << host->address();
}

TEST(OnlyReceivers, ByAddressConferencingGearIsRefusedAndAHostThatSaysNothingIsAdded) {
  TemporaryFolder folder;
  TestProgram program(folder.path());

  FakeShure conferencing(emulated(sim::ShureFamily::mxa));
  auto refused = add(program, " " + conferencing.address() + " ");
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.json()["error"], "o aparelho em " + conferencing.address() + " (MXA910) não é um receptor sem fio");
  EXPECT_EQ(listedIds(program), std::vector<std::string>{});

  // Controller Access off on an SLX-D+ looks like this: added, and its driver says what may be the cause.
  FakeShure silent(emulated(sim::ShureFamily::slxdPlus), scriptedDelivery, {boost::asio::ip::address_v4::loopback(), 0},
                   {.silent = true});
  EXPECT_EQ(add(program, silent.address()).status, 200);
  FakeShure olderUlxd(emulated(sim::ShureFamily::ulxdOld));
  EXPECT_EQ(add(program, olderUlxd.address()).status, 200);
  EXPECT_TRUE(eventually([&] { return listedDevice(program, olderUlxd.address())["channels"].size() == 2; }))
      << listedDevice(program, olderUlxd.address()).dump();
  EXPECT_FALSE(listedDevice(program, silent.address()).is_null());
}

// The SSC side: other SSC products, error replies and datagrams that are no SSC answer are no
// receivers; a receiver product the program has never seen is one once it reports a channel.
TEST(OnlyReceivers, AScanAddsOnlyTheSscHostsThatAnswerAsReceivers) {
  struct Host {
    const char* what;
    sim::SscReceiver receiver;
    FakeSsc::Junk junk;
    bool added;
  };
  sim::SscReceiver newer = sim::emulatedSsc(2, "Nova");
  newer.product = "EWX2CH";
  const std::vector<Host> hosts = {
      {"an EW-DX", sim::emulatedSsc(2, "Palco"), FakeSsc::Junk::none, true},
      {"a Digital 6000", sim::emulatedDigital6000("EM6000-Dante", "Palco"), FakeSsc::Junk::none, true},
      {"a Digital 6000 charger", sim::emulatedDigital6000("L6000", "Carga"), FakeSsc::Junk::none, false},
      {"an error reply", sim::emulatedSsc(2, "Erro"), FakeSsc::Junk::error, false},
      {"a datagram that is no SSC answer", sim::emulatedSsc(2, "Lixo"), FakeSsc::Junk::jsonArray, false},
      {"a receiver product never seen", newer, FakeSsc::Junk::none, true},
  };
  // One /29 of loopback addresses of this test's own, each host on port 45 of its own address.
  std::random_device random;
  std::string block;
  std::vector<std::unique_ptr<FakeSsc>> running;
  for (int attempt = 0; attempt < 20 && running.size() < hosts.size(); ++attempt) {
    block = "127.73." + std::to_string(1 + random() % 254) + ".";
    running.clear();
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      auto host = fakeSscOnPort45(block + std::to_string(i + 1), hosts[i].receiver);
      if (!host) break;
      host->setJunk(hosts[i].junk);
      running.push_back(std::move(host));
    }
  }
  if (running.size() < hosts.size()) GTEST_SKIP() << "UDP port 45 cannot be had on loopback here (not root?)";

  TemporaryFolder folder;
  TestProgram program(folder.path());
  std::string network = block + "0/29";
  ASSERT_EQ(program.api("/api/discover", ordered_json{{"range", network}}.dump()).status, 200);
  EXPECT_TRUE(eventually(
      [&] {
        for (const auto& line : logMessages(program))
          if (line.starts_with("Busca concluída em " + network)) return true;
        return false;
      },
      15s));
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < hosts.size(); ++i)
    if (hosts[i].added) expected.push_back(block + std::to_string(i + 1) + ":45");
  EXPECT_EQ(listedIds(program), expected);
  EXPECT_GT(countOf(logMessages(program), "Modelo que o programa não conhece: Sennheiser EWX2CH " + block +
                                              "6:45, "
                                              "lido como EW-DX."),
            0);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    SCOPED_TRACE(hosts[i].what);
    EXPECT_GE(running[i]->receivedCount(), 1u);
  }
}

TEST(OnlyReceivers, ByAddressAnotherSscProductIsRefusedByName) {
  TemporaryFolder folder;
  TestProgram program(folder.path());
  FakeSsc charger(sim::emulatedDigital6000("L6000", "Carga"));
  auto refused = add(program, charger.address());
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.json()["error"], "o aparelho em " + charger.address() + " (L6000) não é um receptor sem fio");
  FakeSsc error;
  error.setJunk(FakeSsc::Junk::error);
  auto unanswered = add(program, error.address());
  EXPECT_EQ(unanswered.status, 404);
  EXPECT_NE(unanswered.json()["error"].get<std::string>().find("nenhum receptor respondeu em " + error.address()),
            std::string::npos);
  EXPECT_EQ(listedIds(program), std::vector<std::string>{});
}

}  // namespace
}  // namespace lintera::testing
