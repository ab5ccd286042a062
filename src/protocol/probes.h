#pragma once
// How the scan and add-by-address learn that a receiver is there, and what the user is told
// when one that should be there does not let us in. The drivers word their own failures
// with the same hints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ssc/family.h"

namespace lintera {

namespace shure {

// Why one that is there refuses the connection, most of the time: an SLX-D leaves the factory
// with third-party control off.
inline constexpr std::string_view refusedHint =
    "a porta 2202 recusou a conexão (num SLX-D, ative o Controller Access em Advanced Settings)";
// The same setting's other face: an SLX-D+ accepts the connection and ignores every command.
inline constexpr std::string_view silentHint =
    "a porta 2202 aceita a conexão, mas nada é respondido (num SLX-D ou SLX-D+, ative o Controller Access em "
    "Advanced Settings)";

// Conferencing gear, network interfaces and chargers answer on the same port as the
// receivers: a host is a receiver only once it answers as one. Asked for its model, and for
// its first channel, which a receiver whose firmware keeps its model to itself still reports.
inline constexpr std::string_view identityQuery = "< GET MODEL >< GET 1 ALL >";

enum class Identity {
  receiver,     // a receiver family's MODEL, or a receiver's words about its first channel
  otherDevice,  // a model whose first channel is no receiver's, or both questions refused
  unclear,      // replies without a model, but answers neither question as the one or the other
  silent,       // not a word: also what an SLX-D+ with third-party control off does
};

// Reads the frames that answer identityQuery, one by one, until they decide.
class IdentityReading {
 public:
  // The verdict once this frame decides it; none while undecided.
  std::optional<Identity> read(std::string_view frame);
  // The verdict when no more frames come.
  Identity atEnd() const;
  // The MODEL it reported, unbraced; empty when it kept it to itself.
  const std::string& model() const { return model_; }

 private:
  bool heard_ = false;
  int settled_ = 0;  // of the two questions: answered with a model, or refused
  std::string model_;
};

// What the user is told when a host that was asked to be added answers as something else.
std::string notAReceiverText(const std::string& typed, const std::string& model);

}  // namespace shure

// What a receiver that answered in this run and has been silent since shows, in place of the
// setup hints (which are for receivers not heard yet): "sem resposta desde 21:40:12", the time
// of its last word (ms since the Unix epoch) in this computer's time zone.
std::string silentSince(int64_t lastSeenMs);

namespace ssc {

// The product entry of the device identity: the 40 bytes that the scan and
// add-by-address send to learn whether an SSC receiver answers at all.
std::string probeMessage();

// Other SSC products (conferencing microphones, speakers, chargers) answer the probe too, and an
// error reply names nothing: a host is a receiver once it tells its product and a receive channel
// with a frequency. A product the family table knows is enough; for any other, its first channel's
// frequency is asked in the words of each receiver family.
enum class Identity {
  receiver,     // a receiver product, or a product that reported its first channel's frequency
  otherDevice,  // a product that refused both questions about a receive channel, or kept silent about them
  silent,       // no product named: nothing, error replies or datagrams that are no SSC answer
};

// Reads one host's datagrams, one by one, until they decide.
class IdentityReading {
 public:
  // The verdict once this datagram decides it; none while undecided.
  std::optional<Identity> read(std::string_view datagram);
  // What to send the host now (each question once): the channel questions after a product the table
  // does not know.
  std::vector<std::string> questions();
  // The verdict when no more datagrams come.
  Identity atEnd() const;
  // The product it named; empty while it named none.
  const std::string& product() const { return product_; }
  // The family that answered the channel question for a product the table does not know; null
  // otherwise.
  const Family* answeredFamily() const { return answeredFamily_; }

 private:
  std::string product_;
  bool asked_ = false;
  bool toAsk_ = false;
  int refusals_ = 0;
  const Family* answeredFamily_ = nullptr;
};

// The line for the record about a receiver whose product the table does not know.
std::string unknownProductText(const std::string& receiverLabel, const Family& readAs);

// Why an EW-DX may not answer at all, for the user: appended to the texts of silence.
inline constexpr const char* legacyModeHint = "EW-DX com firmware 4 ou mais novo: ative o Legacy Mode no WSM";

}  // namespace ssc

}  // namespace lintera
