#pragma once
// The ew G3/G4 racks' text protocol: `Keyword p1 ... pN` records ended by CR, several in one
// datagram, and the numbered errors the receiver answers with. Pure: no I/O.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintera::ewg {

// One record: its keyword and the rest of its line (parameters, spaces kept between them).
struct Record {
  std::string_view keyword;
  std::string_view rest;
};

// Every record of a datagram, in order; blank lines and line feeds around a CR are skipped.
std::vector<Record> splitRecords(std::string_view datagram);

// Whether the datagram is a round of the meters a push sends every cycle (it opens with `RF1`):
// counted and summed up, not kept line by line, where the conversation is kept.
bool isCyclic(std::string_view datagram);

// The parameters of a record, split at runs of spaces.
std::vector<std::string_view> parameters(std::string_view rest);

// A whole number of the parameter, or none for anything else.
std::optional<int> wholeNumber(std::string_view text);

// `<code>: <text> [ <instruction> ]`: the receiver refused the request it answers.
struct ReceiverError {
  int code = 0;
  std::string text;  // as the receiver wrote it, instruction included
};

// The record as an error line, or none when it is not one.
std::optional<ReceiverError> readError(const Record& record);

// The receiver's reason in Portuguese, with its own words in parentheses.
std::string reasonOf(const ReceiverError& error);

// An unknown keyword: the answer to a query the firmware does not have, never to a set.
inline constexpr int unknownKeyword = 1000;

// One command as its record on the wire.
std::string commandRecord(std::string_view keyword, std::string_view parameters = {});

// Meters pushed every cycle (whole 100 ms steps) for the lifetime, and the configuration whenever it changes.
std::string pushRecord(std::chrono::seconds lifetime, std::chrono::milliseconds cycle);

// The configuration once: name, frequency and the rest.
std::string configurationRequest();

}  // namespace lintera::ewg
