/*
 * Reads and writes DNS messages in wire form. readMessage checks the header size, then lets one
 * Reader move a single position through the questions and the three record sections; the first
 * item that fails discards the whole message. writeMessage sends the sections through one Writer
 * in the same order, and that Writer remembers where each name suffix was written so that later
 * names can point back to it. Both sides handle the data of A, PTR and SRV records field by field
 * and carry other types as raw bytes.
 */
#include "discovery/dns_message.h"

#include <map>

#include "core/text.h"

namespace lintera::dns {
namespace {

constexpr size_t headerSize = 12;
constexpr size_t maxLabel = 63;
constexpr size_t maxNameOnWire = 255;
constexpr uint8_t pointerBits = 0xC0;
// The largest offset that fits in the 14 bits a pointer has beside its two marker bits.
constexpr size_t maxPointerOffset = 0x3FFF;

char lowered(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string loweredText(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lowered(c);
  return result;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  size_t at() const { return at_; }

  std::optional<uint16_t> u16() {
    // at_ never passes the end of the bytes, so this subtraction cannot wrap around.
    if (bytes_.size() - at_ < 2) return std::nullopt;
    uint16_t value = uint16_t(byte(at_) << 8 | byte(at_ + 1));
    at_ += 2;
    return value;
  }

  std::optional<uint32_t> u32() {
    auto high = u16();
    auto low = high ? u16() : std::nullopt;
    if (!low) return std::nullopt;
    return uint32_t(*high) << 16 | *low;
  }

  // A name, following compression pointers. A pointer must lead to an earlier place
  // than where the labels it continues began, so that no chain of pointers can loop.
  std::optional<std::string> name() {
    std::string dotted;
    size_t position = at_;
    // Where the current run of labels began. Every jump must land before it and then becomes the
    // new start, so the starts strictly decrease and the loop ends.
    size_t runStart = at_;
    size_t wireLength = 1;  // the final zero
    bool jumped = false;
    for (;;) {
      if (position >= bytes_.size()) return std::nullopt;
      uint8_t length = byte(position);
      if ((length & pointerBits) == pointerBits) {
        if (position + 1 >= bytes_.size()) return std::nullopt;
        // The lower 14 bits of the two bytes are the offset: C0 0C gives 12, the first byte after
        // the header.
        size_t target = size_t(length & ~pointerBits) << 8 | byte(position + 1);
        if (target >= runStart) return std::nullopt;
        // Reading resumes right after the first pointer; whatever is read beyond it lies in an
        // earlier part of the message.
        if (!jumped) at_ = position + 2;
        jumped = true;
        runStart = position = target;
        continue;
      }
      // 0x40 and 0x80 mark label types that no one uses; they are not names.
      if ((length & pointerBits) != 0) return std::nullopt;
      if (length == 0) {
        if (!jumped) at_ = position + 1;
        return dotted;
      }
      // Counts the expanded name, including labels reached through pointers: "a.local" takes 1 + 2
      // + 6 = 9 bytes.
      wireLength += 1 + length;
      if (wireLength > maxNameOnWire || bytes_.size() - position - 1 < length) return std::nullopt;
      if (!dotted.empty()) dotted += '.';
      dotted.append(bytes_.substr(position + 1, length));
      position += 1 + length;
    }
  }

  std::optional<Question> question() {
    auto name = this->name();
    auto type = name ? u16() : std::nullopt;
    auto klass = type ? u16() : std::nullopt;
    // Each read runs only if the one before succeeded, so a value here means that all three are
    // there.
    if (!klass) return std::nullopt;
    return Question{std::move(*name), *type, *klass};
  }

  std::optional<Record> record() {
    auto name = this->name();
    auto type = name ? u16() : std::nullopt;
    auto klass = type ? u16() : std::nullopt;
    auto ttl = klass ? u32() : std::nullopt;
    auto length = ttl ? u16() : std::nullopt;
    if (!length || bytes_.size() - at_ < *length) return std::nullopt;
    Record record{.name = std::move(*name), .type = *type, .klass = *klass, .ttl = *ttl};
    size_t end = at_ + *length;
    // The data must fill its stated length exactly; a name that stops short of the end or runs
    // past it rejects the record.
    if (!readData(record, end) || at_ != end) return std::nullopt;
    return record;
  }

 private:
  uint8_t byte(size_t position) const { return static_cast<uint8_t>(bytes_[position]); }

  // The record's data up to end; names in it may point anywhere before them.
  bool readData(Record& record, size_t end) {
    if (record.type == A) {
      // Exactly four bytes are accepted. Address 0 is a valid value, so success is judged by the
      // optional and not by the number.
      auto address = end - at_ == 4 ? u32() : std::nullopt;
      record.address = address.value_or(0);
      return address.has_value();
    }
    std::optional<std::string> target;
    if (record.type == SRV) {
      auto priority = u16();
      auto weight = priority ? u16() : std::nullopt;
      auto port = weight ? u16() : std::nullopt;
      // u16() only guards the end of the message, so the end of this record's data is checked
      // here.
      if (!port || at_ > end) return false;
      record.priority = *priority;
      record.weight = *weight;
      record.port = *port;
    }
    if (record.type == SRV || record.type == PTR) {
      target = name();
      if (!target || at_ > end) return false;
      record.target = std::move(*target);
      return true;
    }
    // Kept byte for byte: compression pointers inside such data are not followed.
    record.data = std::string(bytes_.substr(at_, end - at_));
    at_ = end;
    return true;
  }

  std::string_view bytes_;
  size_t at_ = 0;
};

class Writer {
 public:
  std::string take() { return std::move(out_); }

  void u16(uint16_t value) {
    out_ += char(value >> 8);
    out_ += char(value & 0xFF);
  }

  void u32(uint32_t value) {
    u16(uint16_t(value >> 16));
    u16(uint16_t(value & 0xFFFF));
  }

  // Each suffix already written is pointed to instead of written again.
  void name(std::string_view dotted) {
    // Takes the name apart from the left, one label a turn. With "local" already written at 12,
    // "x.local" becomes the label "x" followed by the pointer C0 0C.
    while (!dotted.empty()) {
      // Only the lookup key is lowered; the labels themselves are written in the case given.
      std::string suffix = loweredText(dotted);
      if (auto known = suffixes_.find(suffix); known != suffixes_.end()) {
        u16(uint16_t(pointerBits << 8 | known->second));
        // A pointer ends the name, so no zero byte follows it.
        return;
      }
      size_t dot = dotted.find('.');
      std::string_view label = dotted.substr(0, dot);
      // A length of 64 or more would set the top bits that tell pointers from labels.
      if (label.empty() || label.size() > maxLabel) break;
      // The offset is taken before the label is written, so it is that of the length byte.
      // Suffixes beyond the pointer range are not remembered and are written out again each time.
      if (out_.size() <= maxPointerOffset) suffixes_.emplace(std::move(suffix), out_.size());
      out_ += char(label.size());
      out_ += label;
      // A final dot leaves nothing to write, so "local." and "local" give the same bytes.
      dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    }
    out_ += '\0';
  }

  void question(const Question& question) {
    name(question.name);
    u16(question.type);
    u16(question.klass);
  }

  void record(const Record& record) {
    name(record.name);
    u16(record.type);
    u16(record.klass);
    u32(record.ttl);
    size_t lengthAt = out_.size();
    // Holds the place of the length, which is known only once the target name has been compressed.
    u16(0);
    if (record.type == A) {
      u32(record.address);
    } else if (record.type == SRV || record.type == PTR) {
      if (record.type == SRV) {
        u16(record.priority);
        u16(record.weight);
        u16(record.port);
      }
      name(record.target);
    } else {
      out_ += record.data;
    }
    // The two bytes of the length field do not count. A PTR whose target is a lone pointer gets
    // length 2.
    size_t length = out_.size() - lengthAt - 2;
    out_[lengthAt] = char(length >> 8);
    out_[lengthAt + 1] = char(length & 0xFF);
  }

 private:
  std::string out_;
  std::map<std::string, size_t> suffixes_;
};

template <typename Item, typename ReadOne>
bool readAll(std::vector<Item>& items, uint16_t count, ReadOne readOne) {
  // The count is only what the sender claims, so nothing is reserved for it; the loop stops at the
  // first item the bytes cannot supply.
  for (uint16_t i = 0; i < count; ++i) {
    auto item = readOne();
    if (!item) return false;
    items.push_back(std::move(*item));
  }
  return true;
}

}  // namespace

std::optional<Message> readMessage(std::string_view bytes) {
  if (bytes.size() < headerSize) return std::nullopt;
  Reader reader(bytes);
  Message message;
  message.id = *reader.u16();
  message.flags = *reader.u16();
  // The size check above covers all six header fields, so no optional here is empty. The
  // declarators are evaluated from left to right, which matches the order on the wire.
  uint16_t questions = *reader.u16(), answers = *reader.u16(), authorities = *reader.u16(), additionals = *reader.u16();
  auto record = [&] { return reader.record(); };
  if (!readAll(message.questions, questions, [&] { return reader.question(); }) ||
      !readAll(message.answers, answers, record) || !readAll(message.authorities, authorities, record) ||
      !readAll(message.additionals, additionals, record))
    return std::nullopt;
  return message;
}

std::string writeMessage(const Message& message) {
  Writer writer;
  writer.u16(message.id);
  writer.u16(message.flags);
  for (size_t count :
       {message.questions.size(), message.answers.size(), message.authorities.size(), message.additionals.size()})
    writer.u16(uint16_t(count));
  for (const auto& question : message.questions) writer.question(question);
  for (const auto* records : {&message.answers, &message.authorities, &message.additionals})
    for (const auto& record : *records) writer.record(record);
  return writer.take();
}

bool sameName(std::string_view a, std::string_view b) { return equalIgnoringCase(a, b); }

}  // namespace lintera::dns
