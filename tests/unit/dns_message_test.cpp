// DNS messages: what the writer makes, the reader reads back, and bytes that are no
// message are refused whole.

#include "discovery/dns_message.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lintera::dns {
namespace {

// Bytes from a list of values 0-255, for hand-made messages.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  // The cast keeps the low eight bits, so 0xC0 gives the right byte even where char is signed.
  for (int value : values) out += char(value);
  return out;
}

// One length byte, then the text: "x" becomes 1, 'x'. The closing zero of a name is left to the
// caller, which lets a test omit it or put a pointer there. Texts must stay below 64 bytes, as the
// top two bits of the length byte mark other kinds of label.
std::string label(const std::string& text) { return char(text.size()) + text; }

// A header with these counts of questions, answers, authorities and additionals.
std::string header(int questions, int answers, int authorities = 0, int additionals = 0, int flags = 0) {
  // Always 12 bytes, numbers high byte first, so 65535 is written 255, 255. The first question
  // therefore starts at offset 12, which the pointers in the tests below rely on.
  std::string out = bytes({0, 0, flags >> 8, flags & 255});
  for (int count : {questions, answers, authorities, additionals}) out += bytes({count >> 8, count & 255});
  return out;
}

// Holds one record of each kind that has its own fields (PTR, SRV, A) plus a TXT with raw data, so
// a round trip covers each form of record data.
Message serviceAnswer() {
  Message message{.id = 0, .flags = flagResponse | flagAuthoritative};
  message.answers.push_back(
      {.name = "_ssc._udp.local", .type = PTR, .klass = classIn, .ttl = 4500, .target = "Palco._ssc._udp.local"});
  message.additionals.push_back({.name = "Palco._ssc._udp.local",
                                 .type = SRV,
                                 .klass = classIn | topClassBit,
                                 .ttl = 120,
                                 .target = "ewdx-1.local",
                                 .port = 4545,
                                 .priority = 1,
                                 .weight = 2});
  // TXT data is kept raw, so the length byte 7 in front of "txtvers" belongs to the value.
  message.additionals.push_back(
      {.name = "Palco._ssc._udp.local", .type = TXT, .klass = classIn, .ttl = 4500, .data = bytes({7}) + "txtvers"});
  // The address is one number, first octet highest: 0xA9FEC906 is 169.254.201.6.
  message.additionals.push_back(
      {.name = "ewdx-1.local", .type = A, .klass = classIn, .ttl = 120, .address = 0xA9FEC906});
  return message;
}

TEST(DnsMessage, WhatIsWrittenReadsBackTheSame) {
  Message query{.id = 7};
  // The class carries an extra top bit, which must come back untouched instead of being masked
  // off.
  query.questions.push_back({"_ssc._udp.local", PTR, classIn | topClassBit});
  for (const auto& message : {query, serviceAnswer()}) {
    auto read = readMessage(writeMessage(message));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, message);
  }
}

TEST(DnsMessage, RepeatedNamesArePointedTo) {
  Message message = serviceAnswer();
  message.answers.push_back(
      {.name = "_SSC._UDP.local", .type = PTR, .klass = classIn, .target = "Mesa._ssc._udp.local"});
  std::string wire = writeMessage(message);
  // "_ssc", "_udp" and "local" are written once each, whatever their case.
  EXPECT_EQ(wire.find("_udp"), wire.rfind("_udp"));
  // The same first and last position means that the text occurs once; later uses must be pointers
  // to it.
  EXPECT_EQ(wire.find("local"), wire.rfind("local"));
  EXPECT_EQ(wire.find("_ssc"), wire.rfind("_ssc"));
  EXPECT_EQ(wire.find("_SSC"), std::string::npos);
  auto read = readMessage(wire);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->answers.back().target, "Mesa._ssc._udp.local");
}

// The header fills bytes 0 to 11, so "a" sits at 12, "example" at 14 and "local" at 22. Pointer 14
// therefore completes "b" to "b.example.local", and pointer 12 in the record data gives the whole
// question name. The time to live is the four bytes 0, 0, 0, 9.
TEST(DnsMessage, ReadsNamesThatPointBackIntoEarlierOnes) {
  // Question "a.example.local", answer PTR "b.<example.local>" -> "<a.example.local>".
  std::string message = header(1, 1, 0, 0, flagResponse) + label("a") + label("example") + label("local") +
                        bytes({0, 0, 12, 0, 1}) + label("b") + bytes({0xC0, 14}) + bytes({0, 12, 0, 1, 0, 0, 0, 9}) +
                        bytes({0, 2, 0xC0, 12});
  auto read = readMessage(message);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->answers.size(), 1u);
  EXPECT_EQ(read->questions[0].name, "a.example.local");
  EXPECT_EQ(read->answers[0].name, "b.example.local");
  EXPECT_EQ(read->answers[0].target, "a.example.local");
  EXPECT_EQ(read->answers[0].ttl, 9u);
}

TEST(DnsMessage, RefusesWhatIsNotOneWholeMessage) {
  const std::string question = label("x") + bytes({0, 0, 12, 0, 1});
  // 63 bytes is the longest label. Four of them with their length bytes take 256 bytes, and the
  // final zero makes 257, over the limit of 255 for a name.
  const std::string longest = std::string(63, 'a');
  struct Case {
    std::string name;
    std::string bytes;
  };
  // Pointers must lead to before the name being read. The forward one reaches a zero byte and
  // would otherwise give a valid empty name; the one back into its own name would add "a" without
  // end. Record data must fit exactly: an A record has 4 bytes, an SRV at least 6 for its numbers.
  // The SRV of 7 bytes ends after its target's length byte, so the target may not borrow the bytes
  // that follow, though the message has them.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"header cut short", header(0, 0).substr(0, 11)},
      {"a question counted but absent", header(1, 0)},
      {"more questions counted than present", header(2, 0) + question},
      {"an answer counted beyond the data", header(1, 1) + question},
      {"65535 additionals counted, none present", header(0, 0, 0, 65535)},
      {"question cut in its type", header(1, 0) + label("x") + bytes({0, 0})},
      {"name without its final zero", header(1, 0) + label("x")},
      {"label running past the end", header(1, 0) + bytes({10}) + "abc"},
      {"label of 64 bytes", header(1, 0) + bytes({64}) + std::string(64, 'a') + bytes({0, 0, 12, 0, 1})},
      {"label type 0x80", header(1, 0) + bytes({0x80, 0, 0, 12, 0, 1})},
      {"name of more than 255 bytes",
       header(1, 0) + label(longest) + label(longest) + label(longest) + label(longest) + bytes({0, 0, 12, 0, 1})},
      {"pointer to itself", header(1, 0) + bytes({0xC0, 12, 0, 12, 0, 1})},
      {"pointer forward", header(1, 0) + bytes({0xC0, 14, 0, 0, 12, 0, 1})},
      {"two pointers in a loop",
       header(1, 1) + bytes({1, 'a', 0xC0, 16, 0, 12, 0, 1}) + bytes({0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 1, 0, 0})},
      {"label that points back into its own name", header(1, 0) + label("a") + bytes({0xC0, 12, 0, 12, 0, 1})},
      {"pointer cut in half", header(1, 0) + bytes({0xC0})},
      {"record cut in its time to live", header(0, 1) + bytes({0, 0, 1, 0, 1, 0, 0})},
      {"record data longer than the message", header(0, 1) + bytes({0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 9, 1, 2})},
      {"A record of 5 bytes", header(0, 1) + bytes({0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 5, 1, 2, 3, 4, 5})},
      {"A record of 3 bytes", header(0, 1) + bytes({0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 3, 1, 2, 3})},
      {"SRV too short for its numbers", header(0, 1) + bytes({0, 0, 33, 0, 1, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0})},
      {"SRV target beyond its data",
       header(0, 1) + bytes({0, 0, 33, 0, 1, 0, 0, 0, 1, 0, 7, 0, 0, 0, 0, 0, 45}) + label("x") + bytes({0})},
      {"PTR with bytes after its name", header(0, 1) + bytes({0, 0, 12, 0, 1, 0, 0, 0, 1, 0, 3, 0, 7, 7})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(readMessage(c.bytes).has_value());
  }
  // The limits themselves are fine: a 63-byte label, a record of an unknown type kept whole.
  auto edge = readMessage(header(1, 1) + label(longest) + bytes({0, 0, 12, 0, 1}) +
                          bytes({0, 0, 99, 0, 1, 0, 0, 0, 1, 0, 2, 'h', 'i'}));
  // Type 99 has no reading of its own, so its two bytes must arrive unchanged in data.
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->questions[0].name, longest);
  EXPECT_EQ(edge->answers[0].data, "hi");
}

TEST(DnsMessage, NamesCompareWithoutCase) {
  EXPECT_TRUE(sameName("_SSC._udp.Local", "_ssc._UDP.local"));
  // A final dot makes a different name, so callers must compare names written without it.
  EXPECT_FALSE(sameName("_ssc._udp.local", "_ssc._udp.local."));
  EXPECT_FALSE(sameName("_ssc._tcp.local", "_ssc._udp.local"));
}

}  // namespace
}  // namespace lintera::dns
