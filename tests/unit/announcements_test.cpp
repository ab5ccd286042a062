// How receivers make themselves known: the SSC service query and its answers, SLP
// announcements, the senders remembered, and which announced addresses are probed.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/dns_message.h"
#include "discovery/heard_addresses.h"
#include "discovery/slp_message.h"
#include "discovery/ssc_service.h"
#include "receptor_sim/announcements.h"
#include "registry/local_networks.h"

namespace lintera {
namespace {

constexpr uint32_t address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

const uint32_t ewdx = address(169, 254, 201, 6);
const uint32_t sender = address(169, 254, 201, 99);
const sim::SscInstance palco{"Palco", ewdx, 4545};

std::string emulatorAnswer(uint16_t querierPort = 50000) {
  auto reply = sim::answerSscQuery(sscServiceQuery(), querierPort, palco);
  return reply ? reply->message : "";
}

TEST(SscServiceQuery, AsksForTheServiceWithUnicastAnswers) {
  auto query = dns::readMessage(sscServiceQuery());
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->flags, 0);
  ASSERT_EQ(query->questions.size(), 1u);
  EXPECT_EQ(query->questions[0], (dns::Question{"_ssc._udp.local", dns::PTR, dns::classIn | dns::topClassBit}));
  EXPECT_TRUE(query->answers.empty() && query->additionals.empty());
}

TEST(SscServiceQuery, AnswersNameWhereReceiversListen) {
  auto answer = [](auto edit) {
    auto message = *dns::readMessage(emulatorAnswer());
    edit(message);
    return dns::writeMessage(message);
  };
  auto withoutA = answer(
      [](dns::Message& m) { std::erase_if(m.additionals, [](auto& r) { return r.type == dns::A; }); });
  auto twoAddresses = answer([](dns::Message& m) {
    m.additionals.push_back(
        {.name = "ewdx-169-254-201-6.LOCAL", .type = dns::A, .klass = dns::classIn, .address = address(10, 0, 0, 6)});
  });
  auto shouted = answer([](dns::Message& m) {
    for (auto& r : m.additionals) r.name = r.type == dns::A ? r.name : "Palco._SSC._UDP.LOCAL";
  });
  auto otherService = answer([](dns::Message& m) {
    for (auto& r : m.additionals) r.name = r.type == dns::A ? r.name : "Palco._http._tcp.local";
  });
  auto portZero = answer([](dns::Message& m) {
    for (auto& r : m.additionals) r.port = 0;
  });
  auto asQuery = answer([](dns::Message& m) { m.flags = 0; });
  std::string whole = emulatorAnswer();

  struct Case {
    std::string name;
    std::string datagram;
    uint16_t senderPort;
    std::vector<SscService> services;
  };
  const std::vector<Case> cases = {
      {"answer with the host's address", whole, 5353, {{ewdx, 4545}}},
      {"no A record: the sender's address", withoutA, 5353, {{sender, 4545}}},
      {"two A records: both", twoAddresses, 5353, {{ewdx, 4545}, {address(10, 0, 0, 6), 4545}}},
      {"names in capitals", shouted, 5353, {{ewdx, 4545}}},
      {"another service", otherService, 5353, {}},
      {"port 0", portZero, 5353, {}},
      {"a query, not an answer", asQuery, 5353, {}},
      {"not from the multicast DNS port", whole, 5354, {}},
      {"cut short", whole.substr(0, whole.size() - 3), 5353, {}},
      {"not DNS at all", "{\"device\":{}}", 5353, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sscServicesIn(c.datagram, sender, c.senderPort), c.services);
  }
}

TEST(EmulatedEwdx, AnswersServiceQueriesAsMulticastDnsAsks) {
  auto query = [](uint16_t klass, std::string name = "_ssc._udp.local", uint16_t type = dns::PTR) {
    dns::Message message{.id = 0x1234};
    message.questions.push_back({std::move(name), type, klass});
    return dns::writeMessage(message);
  };
  struct Case {
    std::string name;
    std::string query;
    uint16_t querierPort;
    bool answered;
    bool unicast;
    bool oneShot;  // id and question echoed, short lifetimes
  };
  const std::vector<Case> cases = {
      {"one-shot querier on its own port", query(dns::classIn | dns::topClassBit), 50000, true, true, true},
      {"one-shot querier without the unicast bit", query(dns::classIn), 50000, true, true, true},
      {"querier on 5353 asking for unicast", query(dns::classIn | dns::topClassBit), 5353, true, true, false},
      {"querier on 5353 asking the group", query(dns::classIn), 5353, true, false, false},
      {"any type", query(dns::classIn, "_SSC._udp.local", dns::ANY), 5353, true, false, false},
      {"another service", query(dns::classIn, "_http._tcp.local"), 5353, false, false, false},
      {"an answer, not a query", emulatorAnswer(), 5353, false, false, false},
      {"not DNS", "hello", 5353, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = sim::answerSscQuery(c.query, c.querierPort, palco);
    ASSERT_EQ(reply.has_value(), c.answered);
    if (!reply) continue;
    EXPECT_EQ(reply->unicast, c.unicast);
    auto message = dns::readMessage(reply->message);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->id, c.oneShot ? 0x1234 : 0);
    EXPECT_EQ(message->questions.size(), c.oneShot ? 1u : 0u);
    for (const auto* records : {&message->answers, &message->additionals})
      for (const auto& record : *records) EXPECT_LE(record.ttl, c.oneShot ? 10u : 4500u) << record.name;
    EXPECT_EQ(sscServicesIn(reply->message, ewdx, 5353), (std::vector<SscService>{{ewdx, 4545}}));
  }
}

TEST(SlpMessage, ToldApartFromOtherBytes) {
  std::string announcement = sim::slpAnnouncement(address(169, 254, 200, 5), "SLXD4D", 7);
  std::string version1 = std::string{1, 3, 0, 12, 0, 0, 'e', 'n', 0, 3, 0, 1};
  auto withByte = [](std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    std::string name;
    std::string datagram;
    bool slp;
  };
  const std::vector<Case> cases = {
      {"the emulator's announcement", announcement, true},
      {"padded after its length", announcement + "xyz", true},
      {"version 1 header", version1, true},
      {"empty", "", false},
      {"header cut short", announcement.substr(0, 13), false},
      {"shorter than its length", announcement.substr(0, announcement.size() - 1), false},
      {"version 3", withByte(announcement, 0, 3), false},
      {"function 0", withByte(announcement, 1, 0), false},
      {"function 12", withByte(announcement, 1, 12), false},
      {"language tag beyond the length", withByte(announcement, 13, char(200)), false},
      {"length below the header", withByte(announcement, 4, 5), false},
      {"version 1 cut short", version1.substr(0, 11), false},
      {"a DNS message", sscServiceQuery(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSlpMessage(c.datagram), c.slp);
  }
  EXPECT_NE(announcement.find("(cd:SLXD4D)"), std::string::npos);
  EXPECT_NE(announcement.find("169.254.200.5"), std::string::npos);
}

TEST(HeardAddresses, KeptForTheMemoryAfterTheyWereLastHeard) {
  using namespace std::chrono_literals;
  HeardAddresses heard(60s, 3);
  HeardAddresses::Clock::time_point start{};
  heard.heard(address(10, 0, 0, 9), start);
  heard.heard(address(10, 0, 0, 2), start + 10s);
  EXPECT_EQ(heard.recent(start + 60s), (std::vector<uint32_t>{address(10, 0, 0, 2), address(10, 0, 0, 9)}));
  EXPECT_EQ(heard.recent(start + 61s), (std::vector<uint32_t>{address(10, 0, 0, 2)}));
  heard.heard(address(10, 0, 0, 2), start + 65s);
  EXPECT_EQ(heard.recent(start + 120s), (std::vector<uint32_t>{address(10, 0, 0, 2)}));
  EXPECT_EQ(heard.recent(start + 126s), (std::vector<uint32_t>{}));

  // Full: the one heard longest ago gives way.
  heard.heard(address(10, 0, 0, 1), start + 200s);
  heard.heard(address(10, 0, 0, 3), start + 201s);
  heard.heard(address(10, 0, 0, 4), start + 202s);
  heard.heard(address(10, 0, 0, 1), start + 203s);
  heard.heard(address(10, 0, 0, 5), start + 204s);
  EXPECT_EQ(heard.recent(start + 205s),
            (std::vector<uint32_t>{address(10, 0, 0, 1), address(10, 0, 0, 4), address(10, 0, 0, 5)}));
}

TEST(OnLocalNetwork, AnnouncedAddressesProbedByTheRealPrefix) {
  const std::vector<Ipv4Network> linkLocal = {{address(169, 254, 10, 2), 16}, {address(192, 168, 1, 10), 24}};
  struct Case {
    std::string name;
    uint32_t announced;
    std::vector<Ipv4Network> networks;
    bool probed;
  };
  const std::vector<Case> cases = {
      {"far from the /24 of a /16", address(169, 254, 200, 5), linkLocal, true},
      {"on the second network", address(192, 168, 1, 77), linkLocal, true},
      {"on no network of this computer", address(10, 0, 0, 5), linkLocal, false},
      {"just outside the /24", address(192, 168, 2, 1), linkLocal, false},
      {"this computer's own address", address(169, 254, 10, 2), linkLocal, false},
      {"a network number", address(169, 254, 0, 0), linkLocal, false},
      {"a broadcast address", address(192, 168, 1, 255), linkLocal, false},
      {"a /31 holds none", address(10, 0, 0, 5), {{address(10, 0, 0, 4), 31}}, false},
      {"a /32 holds none", address(10, 0, 0, 6), {{address(10, 0, 0, 5), 32}}, false},
      {"a mask that is not a run of ones", address(10, 0, 0, 6), {{address(10, 0, 0, 5), -1}}, false},
      {"no networks", address(10, 0, 0, 6), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(onLocalNetwork(c.announced, c.networks), c.probed);
  }
}

}  // namespace
}  // namespace lintera
