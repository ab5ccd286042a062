// A receiver whose host name never resolves holds up no other receiver, no add by
// address and no scan.

#include <gtest/gtest.h>

#include <random>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "protocol/probes.h"
#include "support/fake_shure.h"
#include "support/fake_ssc.h"
#include "support/stand_in_resolver.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
namespace asio = boost::asio;
using namespace std::chrono_literals;
using ordered_json = nlohmann::ordered_json;

// A receiver on port 2202 of a loopback address of the test's own, for the scan to find.
struct ScanTarget {
  std::unique_ptr<FakeShure> receiver;
  std::string address;

  ScanTarget() {
    std::random_device random;
    for (int attempt = 0; attempt < 20 && !receiver; ++attempt) {
      address = "127.71." + std::to_string(1 + random() % 254) + ".1";
      receiver = fakeShureOnPort2202(address, sim::emulatedShure(sim::ShureFamily::slxd, 1, "Alvo"));
    }
  }
  std::string network() const { return address.substr(0, address.size() - 1) + "0/30"; }
};

// Lets the hanging lookup end once the program is gone, so its thread ends too.
struct ReleaseAtTheEnd {
  std::shared_ptr<StandInResolver> resolver;
  ~ReleaseAtTheEnd() { resolver->release(); }
};

TEST(NameLookup, HangingNameHoldsUpNoOtherReceiverAddOrScan) {
  auto resolver = std::make_shared<StandInResolver>();
  resolver->address = "127.0.0.1";
  ReleaseAtTheEnd release{resolver};
  sim::ShureReceiver stage = scriptedShure("SLXD4", "Palco", "G58", "2.4.10.0");
  stage.channels[1] = {"Vocal 1", 550000, "1,01", "SLXD2", 4, 325, 1, -37, -18};
  FakeShure receiver(stage);
  ScanTarget target;
  ASSERT_TRUE(target.receiver) << "no loopback address with a free port 2202";

  TemporaryFolder folder;
  writeFile(folder.path() / "QuorvexLintera" / "config.json",
            ordered_json{{"code", "123456"}, {"hosts", {"hangs.invalid|Shure", receiver.address() + "|Shure"}}}.dump());
  TestProgram program(folder.path(), fastDriverTimings(), {.lookup = StandInResolver::lookupOf(resolver)});

  // The hanging lookup is under way, and the receiver by address is online all the same.
  ASSERT_TRUE(eventually([&] { return resolver->callsFor("hangs.invalid") == 1; }));
  ASSERT_TRUE(eventually([&] { return listedDevice(program, receiver.address())["online"] == true; }));
  // Its driver gives up on the name at its connect time-out, and tries again later.
  EXPECT_TRUE(
      eventually([&] { return listedDevice(program, "hangs.invalid:2202")["error"] == "sem resposta na porta 2202"; }));

  // The receiver by address loses its connection and comes back.
  receiver.dropConnections();
  EXPECT_TRUE(eventually([&] {
    return receiver.connectionsAccepted() >= 2 && listedDevice(program, receiver.address())["online"] == true;
  }));

  // Another name resolves while the first still hangs.
  std::string byName = "receptor.example:" + std::to_string(receiver.port());
  auto added = add(program, byName);
  EXPECT_EQ(added.status, 200);
  EXPECT_EQ(added.json()["id"], byName);

  // A scan finds what answers on its addresses.
  ASSERT_EQ(program.api("/api/discover", ordered_json{{"range", target.network()}}.dump()).status, 200);
  // The other host of the /30 refuses the Shure port, as loopback does: the summary names it.
  std::string refusing = target.address.substr(0, target.address.size() - 1) + "2";
  std::string summary = "Busca concluída em " + target.network() +
                        ": 1 aparelho(s) respondeu(ram). Em 1 endereço(s) (" + refusing + "), " +
                        std::string(shure::refusedHint) + ".";
  EXPECT_TRUE(eventually([&] { return countOf(logMessages(program), summary) > 0; }, 15s));
  EXPECT_FALSE(listedDevice(program, target.address + ":2202").is_null());

  // All of it happened while the one lookup of the name still hung: no second was started.
  EXPECT_EQ(resolver->callsFor("hangs.invalid"), 1);
}

// An EW-DX added by its host name, whose address changes (DHCP) while it is silent: the name is
// looked up again, and the receiver is heard at its new address.
TEST(NameLookup, AnEwdxAddedByNameIsLookedUpAgainAfterASilence) {
  auto resolver = std::make_shared<StandInResolver>();
  resolver->address = "127.0.0.1";
  ReleaseAtTheEnd release{resolver};
  FakeSsc first;
  std::unique_ptr<FakeSsc> moved;
  try {
    moved = std::make_unique<FakeSsc>(sim::emulatedSsc(2, "Novo"),
                                      asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.2"), first.port()));
  } catch (const boost::system::system_error&) {
    GTEST_SKIP() << "UDP port " << first.port() << " is taken on 127.0.0.2";
  }
  TemporaryFolder folder;
  TestProgram program(folder.path(), fastDriverTimings(), {.lookup = StandInResolver::lookupOf(resolver)});
  std::string byName = "ewdx.example:" + std::to_string(first.port());
  ASSERT_EQ(add(program, byName).status, 200);
  ASSERT_TRUE(eventually([&] { return listedDevice(program, byName)["name"] == "PALCO"; }));

  {
    std::lock_guard lock(resolver->mutex);
    resolver->address = "127.0.0.2";
  }
  first.setSilent(true);
  ASSERT_TRUE(eventually([&] { return listedDevice(program, byName)["online"] == false; }));
  EXPECT_TRUE(eventually([&] {
    ordered_json listed = listedDevice(program, byName);
    return listed["online"] == true && listed["name"] == "Novo";
  })) << listedDevice(program, byName).dump();
}

}  // namespace
}  // namespace lintera::testing
