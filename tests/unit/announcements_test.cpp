// How receivers make themselves known: the SSC service query and its answers, SLP
// announcements, the senders remembered, and which announced addresses are probed.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/dns_message.h"
#include "discovery/heard_addresses.h"
#include "discovery/slp_message.h"
#include "discovery/ssc_service.h"
#include "protocol/uhfr/frames.h"
#include "receptor_sim/announcements.h"
#include "registry/local_networks.h"

namespace lintera {
namespace {

constexpr uint32_t address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

const uint32_t ewdx = address(169, 254, 201, 6);
// The receiver that the emulator plays in these tests. Its name and address must agree with
// palcoInstance and palcoHost below, because the tests compare the emulator's records with those
// strings.
const sim::SscInstance palco{"Palco", ewdx, 4545};

// Port 50000 is not the multicast DNS port, so the emulator replies as to a one-shot querier. The
// reply has the PTR record among the answers and SRV, TXT and A among the additionals, which the
// edits further down rely on. No reply gives an empty string.
std::string emulatorAnswer(uint16_t querierPort = 50000) {
  auto reply = sim::answerMdnsQuery(sscServiceQuery(), querierPort, true, palco);
  return reply ? reply->message : "";
}

// The class is without its top bit, which is how the reader lists the questions it still wants
// asked.
dns::Question asked(std::string name, uint16_t type) { return {std::move(name), type, dns::classIn}; }

const std::string palcoInstance = "Palco._ssc._udp.local";
const std::string palcoHost = "ewdx-169-254-201-6.local";

// Writes queries and reads them back with the DNS reader, so the checks look at fields instead of
// raw bytes.
TEST(SscServiceQuery, AsksForAnswersLargeEnoughForManyServices) {
  auto query = dns::readMessage(sscQuery({asked("_ssc._udp.local", dns::PTR), asked(palcoHost, dns::A)},
                                         {palcoInstance, "Foyer._ssc._udp.local"}, true));
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->flags, 0);
  // The last argument of sscQuery is true here, and the top bit of each question's class is set:
  // in multicast DNS that asks for the answer by unicast.
  EXPECT_EQ(query->questions,
            (std::vector<dns::Question>{{"_ssc._udp.local", dns::PTR, dns::classIn | dns::topClassBit},
                                        {palcoHost, dns::A, dns::classIn | dns::topClassBit}}));
  // The instances already heard go as known answers, so that responders send the others.
  ASSERT_EQ(query->answers.size(), 2u);
  EXPECT_EQ(query->answers[1].type, dns::PTR);
  EXPECT_EQ(query->answers[1].target, "Foyer._ssc._udp.local");
  // A known answer must have lifetime left. At zero it would be a goodbye, and a responder would
  // have no reason to hold its own answer back.
  EXPECT_GT(query->answers[1].ttl, 0u);
  // EDNS0: the root name, type 41, the answer size in the class.
  ASSERT_EQ(query->additionals.size(), 1u);
  EXPECT_EQ(query->additionals[0].name, "");
  EXPECT_EQ(query->additionals[0].type, 41);
  EXPECT_EQ(query->additionals[0].klass, answerSizeAsked);

  // The opening query knows no instances yet, so it holds the service question and no known
  // answers.
  auto first = dns::readMessage(sscServiceQuery());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->questions,
            (std::vector<dns::Question>{{"_ssc._udp.local", dns::PTR, dns::classIn | dns::topClassBit}}));
  EXPECT_TRUE(first->answers.empty());

  // From the multicast DNS port: answers to the group.
  auto fromMdnsPort = dns::readMessage(sscQuery({asked(palcoHost, dns::A)}, {}, false));
  ASSERT_TRUE(fromMdnsPort.has_value());
  EXPECT_EQ(fromMdnsPort->questions, (std::vector<dns::Question>{{palcoHost, dns::A, dns::classIn}}));
}

// Takes a datagram apart, lets the test change the records and writes it again, so lengths and
// counts stay consistent and just the intended difference is tested. The datagram must be
// readable, since the result is used unchecked.
std::string edited(std::string datagram, const std::function<void(dns::Message&)>& edit) {
  auto message = *dns::readMessage(datagram);
  edit(message);
  return dns::writeMessage(message);
}

// Starts from one complete answer and varies a single thing per case. The reader has to join three
// records: PTR names the instance, SRV gives its host and port, and A gives the host's address.
TEST(SscServiceReader, OneAnswerNamesWhereReceiversListen) {
  std::string whole = emulatorAnswer();
  auto withoutA = edited(
      whole, [](dns::Message& m) { std::erase_if(m.additionals, [](auto& r) { return r.type == dns::A; }); });
  // The added record spells the host with LOCAL in capitals. It must still count for the same
  // host, because DNS names are compared without regard to case.
  auto twoAddresses = edited(whole, [](dns::Message& m) {
    m.additionals.push_back({.name = "ewdx-169-254-201-6.LOCAL",
                             .type = dns::A,
                             .klass = dns::classIn,
                             .ttl = 10,
                             .address = address(10, 0, 0, 6)});
  });
  // Changes the record names but not the PTR's target, so the instance is now written in two ways
  // within one message and must still match.
  auto shouted = edited(whole, [](dns::Message& m) {
    for (auto& r : m.additionals) r.name = r.type == dns::A ? r.name : "Palco._SSC._UDP.LOCAL";
  });
  // Without the PTR and with the records renamed, a valid port and address are left that belong to
  // a service nobody asked for.
  auto otherService = edited(whole, [](dns::Message& m) {
    m.answers.clear();
    for (auto& r : m.additionals) r.name = r.type == dns::A ? r.name : "Palco._http._tcp.local";
  });
  // The port matters in the SRV record alone. Port 0 is no place to connect to, so the reader
  // treats the SRV as missing and wants it asked for.
  auto portZero = edited(whole, [](dns::Message& m) {
    for (auto& r : m.additionals) r.port = 0;
  });
  auto ptrOnly = edited(whole, [](dns::Message& m) { m.additionals.clear(); });
  // A lifetime of zero is how multicast DNS takes a record back.
  auto goodbye = edited(whole, [](dns::Message& m) {
    for (auto* records : {&m.answers, &m.additionals})
      for (auto& r : *records) r.ttl = 0;
  });
  auto asQuery = edited(whole, [](dns::Message& m) { m.flags = 0; });
  // This is the TC bit of the DNS header, by which a responder says that not everything fitted.
  auto truncated = edited(whole, [](dns::Message& m) { m.flags |= 0x0200; });

  // found holds the receivers that are complete after this datagram, toAsk the questions for what
  // is still missing. Both are compared in order.
  struct Case {
    std::string name;
    std::string datagram;
    uint16_t senderPort;
    std::vector<SscService> found;
    std::vector<dns::Question> toAsk;
  };
  const std::vector<Case> cases = {
      {"answer with the host's address", whole, 5353, {{ewdx, 4545}}, {}},
      {"no A record: the address is asked for, not taken from the sender",
       withoutA,
       5353,
       {},
       {asked(palcoHost, dns::A)}},
      {"two A records: both", twoAddresses, 5353, {{address(10, 0, 0, 6), 4545}, {ewdx, 4545}}, {}},
      {"names in capitals", shouted, 5353, {{ewdx, 4545}}, {}},
      {"another service", otherService, 5353, {}, {}},
      {"port 0", portZero, 5353, {}, {asked(palcoInstance, dns::SRV)}},
      {"the instance alone: its SRV is asked for", ptrOnly, 5353, {}, {asked(palcoInstance, dns::SRV)}},
      {"a goodbye names nothing", goodbye, 5353, {}, {}},
      {"cut short by the responder: asked again",
       truncated,
       5353,
       {{ewdx, 4545}},
       {asked("_ssc._udp.local", dns::PTR)}},
      {"a query, not an answer", asQuery, 5353, {}, {}},
      {"not from the multicast DNS port", whole, 5354, {}, {}},
      {"cut short in transit", whole.substr(0, whole.size() - 3), 5353, {}, {}},
      {"not DNS at all", "{\"device\":{}}", 5353, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, because a reader remembers what it has already told and asked.
    SscServiceReader reader;
    auto step = reader.read(c.datagram, c.senderPort);
    EXPECT_EQ(step.found, c.found);
    EXPECT_EQ(step.toAsk, c.toAsk);
  }
}

// Sends PTR, SRV and A in three separate datagrams to one reader. It must keep the pieces between
// calls and ask for the next one missing, once.
TEST(SscServiceReader, WhatIsMissingComesInLaterAnswersAndIsAskedOnce) {
  auto record = [](std::string name, uint16_t type) {
    return dns::Record{.name = std::move(name), .type = type, .klass = dns::classIn, .ttl = 120};
  };
  // The response flag is needed, since the reader ignores a message that is a query.
  auto answer = [](std::vector<dns::Record> records) {
    return dns::writeMessage({.flags = dns::flagResponse, .answers = std::move(records)});
  };
  auto ptr = record("_ssc._udp.local", dns::PTR);
  ptr.target = palcoInstance;
  auto srv = record(palcoInstance, dns::SRV);
  srv.target = palcoHost;
  srv.port = 4545;
  auto a = record(palcoHost, dns::A);
  a.address = ewdx;

  // One reader for the whole sequence; a new one would have forgotten the earlier answers.
  SscServiceReader reader;
  auto step = reader.read(answer({ptr}), 5353);
  EXPECT_EQ(step.toAsk, (std::vector<dns::Question>{asked(palcoInstance, dns::SRV)}));
  EXPECT_EQ(reader.instances(), (std::vector<std::string>{palcoInstance}));
  // The same answer again (a second responder's copy) asks nothing more.
  EXPECT_TRUE(reader.read(answer({ptr}), 5353).toAsk.empty());
  // The SRV gives port 4545 and the host's name but no address. Nothing can be told yet, and the
  // next question is for the host's A record.
  step = reader.read(answer({srv}), 5353);
  EXPECT_TRUE(step.found.empty());
  EXPECT_EQ(step.toAsk, (std::vector<dns::Question>{asked(palcoHost, dns::A)}));
  // Only now are address and port both known. The last step repeats all three records and must
  // find nothing new.
  step = reader.read(answer({a}), 5353);
  EXPECT_EQ(step.found, (std::vector<SscService>{{ewdx, 4545}}));
  EXPECT_TRUE(step.toAsk.empty());
  // Told once.
  EXPECT_TRUE(reader.read(answer({ptr, srv, a}), 5353).found.empty());
}

// Puts twelve services into one datagram, as one responder for many receivers may do, and checks
// that none is dropped or asked for again.
TEST(SscServiceReader, OneResponderWithADozenServicesLosesNone) {
  dns::Message answer{.flags = dns::flagResponse};
  std::vector<SscService> expected;
  for (uint16_t i = 0; i < 12; ++i) {
    std::string instance = "EW-DX EM 2 Dante receptor " + std::to_string(i) + "._ssc._udp.local";
    std::string host = "ewdx-" + std::to_string(i) + ".local";
    answer.answers.push_back(
        {.name = "_ssc._udp.local", .type = dns::PTR, .klass = dns::classIn, .ttl = 4500, .target = instance});
    answer.additionals.push_back({.name = instance,
                                  .type = dns::SRV,
                                  .klass = dns::classIn,
                                  .ttl = 120,
                                  .target = host,
                                  .port = uint16_t(4500 + i)});
    answer.additionals.push_back(
        {.name = host, .type = dns::A, .klass = dns::classIn, .ttl = 120, .address = address(169, 254, 7, 10 + i)});
    expected.push_back({address(169, 254, 7, 10 + i), uint16_t(4500 + i)});
  }
  std::string datagram = dns::writeMessage(answer);
  // Well beyond the 512 bytes of an answer to a query that asks for no size.
  EXPECT_GT(datagram.size(), 512u);
  SscServiceReader reader;
  auto step = reader.read(datagram, 5353);
  // Sorted by port, the order in which expected was filled, so the test does not depend on the
  // order in which the reader tells them.
  std::sort(step.found.begin(), step.found.end(), [](auto& x, auto& y) { return x.port < y.port; });
  EXPECT_EQ(step.found, expected);
  // A lost SRV or A record would show here as a question.
  EXPECT_TRUE(step.toAsk.empty());
}

// Holds the emulator to the rules of multicast DNS, because the program's discovery is tested
// against it: an emulator that answered too freely would hide mistakes in the queries.
TEST(EmulatedEwdx, AnswersAsAStandardResponder) {
  // The ID 0x1234 makes an echo recognisable, since replies that do not echo it must carry 0.
  auto query = [](std::vector<dns::Question> questions, std::vector<dns::Record> known = {}) {
    dns::Message message{.id = 0x1234, .questions = std::move(questions), .answers = std::move(known)};
    return dns::writeMessage(message);
  };
  auto q = [](std::string name, uint16_t type, uint16_t klass = dns::classIn) {
    return dns::Question{std::move(name), type, klass};
  };
  const auto service = q("_ssc._udp.local", dns::PTR);
  // A responder may stay silent when the querier's known answer still has at least half its
  // lifetime. The cases use 4500 seconds, which silences the emulator, and 100 seconds, which does
  // not.
  auto knownPtr = [](uint32_t ttl) {
    return dns::Record{.name = "_ssc._udp.local",
                       .type = dns::PTR,
                       .klass = dns::classIn,
                       .ttl = ttl,
                       .target = palcoInstance};
  };
  // toGroup says that the query came by multicast and not to the receiver's own address; unicast
  // says that the reply goes to the querier alone. When answered is false the fields after it are
  // not looked at.
  struct Case {
    std::string name;
    std::string query;
    uint16_t querierPort;
    bool toGroup;
    bool answered;
    bool unicast;
    bool oneShot;  // id and questions echoed, short lifetimes
    std::vector<uint16_t> answerTypes;
    std::vector<uint16_t> additionalTypes;
  };
  // A querier on a port other than 5353 is a one-shot one and gets a unicast reply even without
  // asking. On 5353 the reply goes to the group, unless the question has the top class bit or was
  // sent to the receiver directly. With two questions the A record is already an answer, so it is
  // not repeated as an additional.
  const std::vector<Case> cases = {
      {"one-shot querier on its own port",
       query({q("_ssc._udp.local", dns::PTR, dns::classIn | dns::topClassBit)}),
       50000,
       true,
       true,
       true,
       true,
       {dns::PTR},
       {dns::SRV, dns::TXT, dns::A}},
      {"one-shot querier without the unicast bit",
       query({service}),
       50000,
       true,
       true,
       true,
       true,
       {dns::PTR},
       {dns::SRV, dns::TXT, dns::A}},
      {"querier on 5353 asking for unicast",
       query({q("_ssc._udp.local", dns::PTR, dns::classIn | dns::topClassBit)}),
       5353,
       true,
       true,
       true,
       false,
       {dns::PTR},
       {dns::SRV, dns::TXT, dns::A}},
      {"querier on 5353 asking the group",
       query({service}),
       5353,
       true,
       true,
       false,
       false,
       {dns::PTR},
       {dns::SRV, dns::TXT, dns::A}},
      {"sent to the receiver's own address",
       query({service}),
       5353,
       false,
       true,
       true,
       false,
       {dns::PTR},
       {dns::SRV, dns::TXT, dns::A}},
      {"any type of the service",
       query({q("_SSC._udp.local", dns::ANY)}),
       5353,
       true,
       true,
       false,
       false,
       {dns::PTR},
       {dns::SRV, dns::TXT, dns::A}},
      {"the instance's SRV", query({q(palcoInstance, dns::SRV)}), 5353, true, true, false, false, {dns::SRV}, {dns::A}},
      {"the instance's TXT", query({q(palcoInstance, dns::TXT)}), 50000, true, true, true, true, {dns::TXT}, {}},
      {"the host's address",
       query({q("EWDX-169-254-201-6.local", dns::A)}),
       50000,
       true,
       true,
       true,
       true,
       {dns::A},
       {}},
      {"everything of the instance",
       query({q(palcoInstance, dns::ANY)}),
       5353,
       true,
       true,
       false,
       false,
       {dns::SRV, dns::TXT},
       {dns::A}},
      {"two questions in one query",
       query({q(palcoInstance, dns::SRV), q(palcoHost, dns::A)}),
       50000,
       true,
       true,
       true,
       true,
       {dns::SRV, dns::A},
       {}},
      {"known answer with lifetime left: nothing",
       query({service}, {knownPtr(4500)}),
       5353,
       true,
       false,
       false,
       false,
       {},
       {}},
      {"known answer nearly expired: answered",
       query({service}, {knownPtr(100)}),
       5353,
       true,
       true,
       false,
       false,
       {dns::PTR},
       {dns::SRV, dns::TXT, dns::A}},
      {"another receiver's host",
       query({q("ewdx-169-254-201-7.local", dns::A)}),
       5353,
       true,
       false,
       false,
       false,
       {},
       {}},
      {"another service", query({q("_http._tcp.local", dns::PTR)}), 5353, true, false, false, false, {}, {}},
      {"an answer, not a query", emulatorAnswer(), 5353, true, false, false, false, {}, {}},
      {"not DNS", "hello", 5353, true, false, false, false, {}, {}},
  };
  // Keeps the order of the records, so the cases fix their sequence as well as their types.
  auto typesOf = [](const std::vector<dns::Record>& records) {
    std::vector<uint16_t> types;
    for (const auto& record : records) types.push_back(record.type);
    return types;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = sim::answerMdnsQuery(c.query, c.querierPort, c.toGroup, palco);
    ASSERT_EQ(reply.has_value(), c.answered);
    // The assertion above has already settled a case without a reply; there is nothing further to
    // read.
    if (!reply) continue;
    EXPECT_EQ(reply->unicast, c.unicast);
    auto message = dns::readMessage(reply->message);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->flags & dns::flagResponse, dns::flagResponse);
    // A one-shot querier is an ordinary DNS client that matches replies by ID and question, so
    // both are echoed. Other replies have ID 0 and no questions.
    EXPECT_EQ(message->id, c.oneShot ? 0x1234 : 0);
    EXPECT_EQ(message->questions.empty(), !c.oneShot);
    EXPECT_EQ(typesOf(message->answers), c.answerTypes);
    EXPECT_EQ(typesOf(message->additionals), c.additionalTypes);
    for (const auto* records : {&message->answers, &message->additionals})
      for (const auto& record : *records) {
        // A one-shot querier does not hear later changes or goodbyes, so its records may live 10
        // seconds at most. Zero is excluded because it would be read as a goodbye.
        EXPECT_LE(record.ttl, c.oneShot ? 10u : 4500u) << record.name;
        EXPECT_GT(record.ttl, 0u) << record.name;
      }
  }
}

// Connects the program's query writer, the emulator and the program's reader, so that a
// misunderstanding between them shows even where each passes its own tests.
TEST(EmulatedEwdx, ItsAnswersLeadTheProgramToItsAddressAndPort) {
  for (bool addressApart : {false, true}) {
    SCOPED_TRACE(addressApart ? "address only when asked" : "address in the answer");
    sim::SscInstance instance = palco;
    // The emulator then leaves the address out of its service answer, and at least one further
    // round is needed to ask for it.
    instance.addressOnlyWhenAsked = addressApart;
    SscServiceReader reader;
    std::vector<SscService> found;
    // The program asks, reads, and asks for what is missing until nothing is.
    std::vector<dns::Question> toAsk = {asked("_ssc._udp.local", dns::PTR)};
    // The limit of four rounds makes a reader that keeps asking fail the test instead of looping
    // for ever. In each round the emulator must reply to what the reader wanted.
    for (int round = 0; round < 4 && !toAsk.empty(); ++round) {
      auto reply = sim::answerMdnsQuery(sscQuery(toAsk, reader.instances(), false), 5353, true, instance);
      ASSERT_TRUE(reply.has_value());
      auto step = reader.read(reply->message, 5353);
      // Collected over the rounds, because the reader tells a receiver once, in the round that
      // completes it.
      found.insert(found.end(), step.found.begin(), step.found.end());
      toAsk = step.toAsk;
    }
    EXPECT_EQ(found, (std::vector<SscService>{{ewdx, 4545}}));
  }
}

// A receiver that leaves takes back the same kinds of records that its full answer holds: PTR,
// SRV, TXT and A, four in all. One left out would stay in the caches of listeners until its own
// lifetime ended.
TEST(EmulatedEwdx, SaysGoodbyeWithEveryRecordAtLifetimeZero) {
  auto goodbye = dns::readMessage(sim::mdnsGoodbye(palco));
  ASSERT_TRUE(goodbye.has_value());
  EXPECT_EQ(goodbye->id, 0);
  EXPECT_EQ(goodbye->flags & dns::flagResponse, dns::flagResponse);
  ASSERT_EQ(goodbye->answers.size(), 4u);
  for (const auto& record : goodbye->answers) EXPECT_EQ(record.ttl, 0u) << record.name;
  // Read as a goodbye: it names no receiver.
  EXPECT_TRUE(SscServiceReader().read(sim::mdnsGoodbye(palco), 5353).found.empty());
}

// slpDeviceClass gives the text after "cd:" as it was sent, and modelOfDeviceClass turns it into a
// model name, or an empty string when it knows none.
TEST(SlpMessage, NamesTheDeviceClassThatTellsAUhfrModel) {
  const std::string ur4d = "CCB8DB5C-E139-11DF-8A4C-0015C5F3F612";
  struct Case {
    std::string name;
    std::string datagram;
    std::string deviceClass;
    std::string uhfrModel;
  };
  // The lower-case class must come back in lower case and still lead to its model, so the
  // comparison ignores case. The cut-off attribute gives the ten characters that arrived,
  // "CCB8DB5C-E", which must not pass for a model. Several cases are bare text without a header,
  // so the search does not depend on one.
  const std::vector<Case> cases = {
      {"a UR4D's announcement", sim::slpAnnouncement(address(169, 254, 200, 9), ur4d, 7), ur4d, "UR4D"},
      {"a UR4S's, lower case", sim::slpAnnouncement(address(10, 0, 0, 9), "ccb8a40c-e139-11df-94a5-0015c5f3f612", 8),
       "ccb8a40c-e139-11df-94a5-0015c5f3f612", "UR4S"},
      {"another receiver's", sim::slpAnnouncement(address(10, 0, 0, 9), "SLXD4D", 9), "SLXD4D", ""},
      {"among other attributes", "(x:1),(cd:" + ur4d + "),(y:2)", ur4d, "UR4D"},
      {"the attribute cut off", "(cd:" + ur4d.substr(0, 10), ur4d.substr(0, 10), ""},
      {"no attribute", "service:service-agent://10.0.0.9", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slpDeviceClass(c.datagram), c.deviceClass);
    EXPECT_EQ(uhfr::modelOfDeviceClass(slpDeviceClass(c.datagram)), c.uhfrModel);
  }
}

// Checks that isSlpMessage goes by the header's fields and lengths, since other datagrams must not
// pass for announcements.
TEST(SlpMessage, ToldApartFromOtherBytes) {
  std::string announcement = sim::slpAnnouncement(address(169, 254, 200, 5), "SLXD4D", 7);
  // A version 1 header with nothing after it: version 1, function 3, then the length in two bytes,
  // 12, which is exactly the size of the string. It is built from a list because a literal would
  // end at the first zero byte.
  std::string version1 = std::string{1, 3, 0, 12, 0, 0, 'e', 'n', 0, 3, 0, 1};
  // Changes one byte of a version 2 message. Byte 0 is the version, byte 1 the function, byte 4
  // the lowest byte of the three-byte length and byte 13 the lower byte of the language tag's
  // length.
  auto withByte = [](std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    std::string name;
    std::string datagram;
    bool slp;
  };
  // The fixed part of a version 2 header is 14 bytes, so 13 are one too few and a length of 5
  // cannot be true. Functions 0 and 12 lie just outside the valid 1 to 11. Bytes after the stated
  // length are allowed, missing ones are not.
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
  // Also checks the emulator's text, where the device class and the address must stand in readable
  // form.
  EXPECT_NE(announcement.find("(cd:SLXD4D)"), std::string::npos);
  EXPECT_NE(announcement.find("169.254.200.5"), std::string::npos);
}

TEST(HeardAddresses, KeptForTheMemoryAfterTheyWereLastHeard) {
  using namespace std::chrono_literals;
  // Remembers an address for 60 seconds and holds at most three of them.
  HeardAddresses heard(60s, 3);
  // The test passes the times in, so minutes go by without any waiting.
  HeardAddresses::Clock::time_point start{};
  heard.heard(address(10, 0, 0, 9), start);
  heard.heard(address(10, 0, 0, 2), start + 10s);
  EXPECT_EQ(heard.recent(start + 60s), (std::vector<uint32_t>{address(10, 0, 0, 2), address(10, 0, 0, 9)}));
  EXPECT_EQ(heard.recent(start + 61s), (std::vector<uint32_t>{address(10, 0, 0, 2)}));
  // Hearing an address again starts its time anew: from 65 s it is 55 seconds old at 120 s and
  // still there, and 61 seconds old at 126 s and gone.
  heard.heard(address(10, 0, 0, 2), start + 65s);
  EXPECT_EQ(heard.recent(start + 120s), (std::vector<uint32_t>{address(10, 0, 0, 2)}));
  EXPECT_EQ(heard.recent(start + 126s), (std::vector<uint32_t>{}));

  // Full: the one heard longest ago gives way.
  heard.heard(address(10, 0, 0, 1), start + 200s);
  heard.heard(address(10, 0, 0, 3), start + 201s);
  heard.heard(address(10, 0, 0, 4), start + 202s);
  // The memory is full with .1, .3 and .4. Hearing .1 again renews it without taking a second
  // place, so .3, heard at 201 s, is now the oldest and gives way to .5.
  heard.heard(address(10, 0, 0, 1), start + 203s);
  heard.heard(address(10, 0, 0, 5), start + 204s);
  EXPECT_EQ(heard.recent(start + 205s),
            (std::vector<uint32_t>{address(10, 0, 0, 1), address(10, 0, 0, 4), address(10, 0, 0, 5)}));
}

// An announced address is probed when it is a possible host on one of this computer's networks, by
// the network's own prefix length and not by an assumed /24.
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
