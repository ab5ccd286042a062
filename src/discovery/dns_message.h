#pragma once
// DNS messages as multicast DNS uses them: a reader that takes any bytes and gives a
// message or nothing, and a writer for queries and answers. No I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::dns {

enum Type : uint16_t { A = 1, PTR = 12, TXT = 16, SRV = 33, ANY = 255 };
constexpr uint16_t classIn = 1;
// In a question: the querier asks for unicast answers. In a record: the cache-flush bit.
constexpr uint16_t topClassBit = 0x8000;
constexpr uint16_t flagResponse = 0x8000;
constexpr uint16_t flagAuthoritative = 0x0400;

struct Question {
  std::string name;  // dotted, without the root's final dot: "_ssc._udp.local"
  uint16_t type = 0;
  uint16_t klass = 0;
  bool operator==(const Question&) const = default;
};

struct Record {
  std::string name;
  uint16_t type = 0;
  uint16_t klass = 0;
  uint32_t ttl = 0;
  // What the record says, for the types read here; other types keep their bytes.
  std::string target;                 // PTR and SRV
  uint16_t port = 0;                  // SRV
  uint16_t priority = 0, weight = 0;  // SRV
  uint32_t address = 0;               // A, host byte order
  std::string data;                   // every other type
  bool operator==(const Record&) const = default;
};

struct Message {
  uint16_t id = 0;
  uint16_t flags = 0;
  std::vector<Question> questions;
  std::vector<Record> answers;
  std::vector<Record> authorities;
  std::vector<Record> additionals;
  bool operator==(const Message&) const = default;
};

// The message, or nothing when the bytes are not one whole, well-formed message:
// truncated, counts beyond the data, labels over 63 bytes, names over 255 bytes,
// compression pointers that do not point backwards, record data that does not
// match its type.
std::optional<Message> readMessage(std::string_view bytes);

// The message in wire form, names compressed. Names must be valid (labels of 1 to 63
// bytes); a name that is not is written as far as it is.
std::string writeMessage(const Message& message);

// Names compare without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b);

}  // namespace lintera::dns
