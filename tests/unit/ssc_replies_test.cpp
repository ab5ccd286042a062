/*
 * Checks how a receiver's JSON answers change a Device and what they tell a ReplySink. A
 * datagram's text goes through decodeReply, which yields a JSON object or nothing, and handleReply
 * then applies that object to a device that had gone silent. RecordingSink turns the resulting
 * calls into text lines, so their order is compared along with their content. Many tables share
 * ReplyCase and expectReplyEffects; the others run their own loop because they compare channel
 * numbers, warnings or meter values. No row depends on the device or sink of another.
 */
#include "drivers/sennheiser/replies.h"

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_writer.h"
#include "registry/device_json.h"

namespace lintera::ssc {
namespace {

constexpr int64_t now = 1'700'000'000'000;
constexpr int64_t earlier = 1'600'000'000'000;

// Every call as one line, so a table can state the calls and their order.
struct RecordingSink : ReplySink {
  std::vector<std::string> calls;
  // The JSON values themselves, kept because their type is lost in the text. tuningRange adds
  // nothing here, so positions match those in calls only while no range arrives.
  std::vector<nlohmann::json> values;

  // The value is written as JSON, so a name keeps its quotes and the spaces inside them, and the
  // tables can tell a trimmed name from an untrimmed one.
  void resolve(int ch, const std::string& key, const nlohmann::json& value, std::optional<int64_t> xid) override {
    calls.push_back("resolve " + std::to_string(ch) + " " + key + " " + toJson(value) + xidText(xid));
    values.push_back(value);
  }
  void resolveErr(const nlohmann::json& value, std::optional<int64_t> xid) override {
    calls.push_back("resolveErr " + toJson(value) + xidText(xid));
    values.push_back(value);
  }
  void tuningRange(int ch, const TuningRange& range) override {
    calls.push_back("range " + std::to_string(ch) + " " + std::to_string(range.minKHz) + "-" +
                    std::to_string(range.maxKHz) + "/" + std::to_string(range.stepKHz));
  }
  // A missing id adds no text. An expected line without xid therefore also claims that handleReply
  // passed no id.
  static std::string xidText(std::optional<int64_t> xid) { return xid ? " xid " + std::to_string(*xid) : ""; }
};

// A receiver that had fallen silent, so each reply visibly brings it back.
Device silentReceiver() {
  Device dev;
  dev.ID = "192.168.1.21:45";
  dev.Host = "192.168.1.21";
  dev.Port = 45;
  dev.Brand = "Sennheiser";
  dev.Model = "EM old";
  dev.Name = "Palco";
  dev.Err = "sem resposta na porta UDP 45";
  dev.LastSeen = earlier;
  return dev;
}

// Renders the channels as text, so one EXPECT_EQ compares two maps. The map runs in ascending
// channel number, so equal content gives equal text. Only what appendChannelJson writes takes
// part.
std::string describe(const std::map<int, Channel>& chans) {
  std::string entries = "[";
  for (const auto& [number, channel] : chans) {
    if (entries.size() > 1) entries += ',';
    entries += "[" + std::to_string(number) + ",";
    appendChannelJson(entries, channel);
    entries += "]";
  }
  return entries + "]";
}

std::set<int> channelNumbers(const Device& dev) {
  std::set<int> numbers;
  for (const auto& [number, channel] : dev.Chans) numbers.insert(number);
  return numbers;
}

// One row of a table. The rows fill the members by position, so a new order here changes what the
// rows mean.
struct ReplyCase {
  std::string what;
  std::string reply;
  std::map<int, Channel> before;
  std::map<int, Channel> after;
  std::vector<std::string> calls;
  // These two defaults equal what silentReceiver sets and have to change with it. A row that
  // leaves them out claims that the reply changes neither. A row for the name alone must still
  // spell out the model, which comes first.
  std::string model = "EM old";
  std::string name = "Palco";
};

// Plays one row from text to final state. The sign of life is demanded of every row, even of
// replies with just an error or nothing usable. The whole channel map is compared, so a channel
// too many fails as well.
void expectReplyEffects(const ReplyCase& c) {
  SCOPED_TRACE(c.what);
  auto reply = decodeReply(c.reply);
  // Leaves only this helper when the text does not decode, so the empty optional is not read below
  // and the caller's loop goes on with the next row.
  ASSERT_TRUE(reply.has_value());
  Device dev = silentReceiver();
  dev.Chans = c.before;
  RecordingSink sink;

  handleReply(dev, *reply, now, sink);

  EXPECT_TRUE(dev.Online);
  EXPECT_EQ(dev.Err, "");
  EXPECT_EQ(dev.LastSeen, now);
  EXPECT_EQ(dev.Model, c.model);
  EXPECT_EQ(dev.Name, c.name);
  EXPECT_EQ(describe(dev.Chans), describe(c.after));
  EXPECT_EQ(sink.calls, c.calls);
}

Channel touched(int ch) { return {.Ch = ch, .Updated = now}; }

// Top-level rx members: the channel keeps the trimmed or truncated value, while the sink gets it
// as received. With 606500.9 the device stores 606500 and the confirmation still says 606500.9.
TEST(SscReplies, ChannelValuesAreStoredAndConfirmed) {
  const Channel known{.Ch = 1,
                      .Name = "Old",
                      .FreqKHz = 500000,
                      .RSSI = -70.0,
                      .Batt = 50,
                      .BattUnit = "%",
                      .TxOn = true,
                      .Updated = earlier};
  Channel retuned = known;
  retuned.FreqKHz = 606500;
  retuned.Updated = now;

  // Truncation is toward zero, so -606500.9 becomes -606500 and not -606501, and 1e300 ends at
  // INT64_MAX instead of overflowing. Order in the text does not matter: name stands before
  // frequency in one reply, yet frequency is confirmed first. An rx object without a usable value
  // still creates its channel and renews Updated.
  const std::vector<ReplyCase> cases = {
      {"frequency",
       R"({"rx1":{"frequency":606500}})",
       {},
       {{1, {.Ch = 1, .FreqKHz = 606500, .Updated = now}}},
       {"resolve 1 frequency 606500"}},
      {"fractional frequency is stored truncated, confirmed as received",
       R"({"rx1":{"frequency":606500.9}})",
       {},
       {{1, {.Ch = 1, .FreqKHz = 606500, .Updated = now}}},
       {"resolve 1 frequency 606500.9"}},
      {"negative frequency truncates toward zero",
       R"({"rx1":{"frequency":-606500.9}})",
       {},
       {{1, {.Ch = 1, .FreqKHz = -606500, .Updated = now}}},
       {"resolve 1 frequency -606500.9"}},
      {"frequency beyond 64 bits saturates",
       R"({"rx1":{"frequency":1e300}})",
       {},
       {{1, {.Ch = 1, .FreqKHz = INT64_MAX, .Updated = now}}},
       {"resolve 1 frequency " + toJson(nlohmann::json(1e300))}},
      {"name is stored trimmed, confirmed untrimmed",
       R"({"rx2":{"name":"  VOX 2 "}})",
       {},
       {{2, {.Ch = 2, .Name = "VOX 2", .Updated = now}}},
       {R"(resolve 2 name "  VOX 2 ")"}},
      {"unicode white space is trimmed too",
       "{\"rx2\":{\"name\":\"\\u00a0\\tVOX\\u3000\"}}",
       {},
       {{2, {.Ch = 2, .Name = "VOX", .Updated = now}}},
       {"resolve 2 name \"\u00a0\\tVOX\u3000\""}},
      {"both values, frequency confirmed first",
       R"({"rx3":{"name":"Gtr","frequency":550125}})",
       {},
       {{3, {.Ch = 3, .Name = "Gtr", .FreqKHz = 550125, .Updated = now}}},
       {"resolve 3 frequency 550125", R"(resolve 3 name "Gtr")"}},
      {"an empty member still creates the channel", R"({"rx2":{}})", {}, {{2, touched(2)}}, {}},
      {"values of the wrong type are skipped", R"({"rx1":{"frequency":"606500","name":7}})", {}, {{1, touched(1)}}, {}},
      {"a member that is no object is no channel", R"({"rx1":606500})", {}, {}, {}},
      {"channel 0 is no channel at the top level", R"({"rx0":{"frequency":1}})", {}, {}, {}},
      {"two channels in one reply",
       R"({"rx1":{"frequency":470200},"rx2":{"frequency":1999000}})",
       {},
       {{1, {.Ch = 1, .FreqKHz = 470200, .Updated = now}}, {2, {.Ch = 2, .FreqKHz = 1999000, .Updated = now}}},
       {"resolve 1 frequency 470200", "resolve 2 frequency 1999000"}},
      {"a known channel keeps its other values",
       R"({"rx1":{"frequency":606500}})",
       {{1, known}},
       {{1, retuned}},
       {"resolve 1 frequency 606500"}},
  };
  for (const auto& c : cases) expectReplyEffects(c);
}

// The osc member carries errors and the transaction id. An error reaches the sink whole, and
// before values that stand ahead of it in the text. A refused frequency creates no channel, while
// an error for a transmitter's battery does, without setting Updated.
TEST(SscReplies, ErrorsGoToTheSinkBeforeValues) {
  // The id counts only as a JSON whole number: 7 goes with both the error and the value, the text
  // "7" is dropped. A null error still calls resolveErr, so presence decides and not content.
  const std::vector<ReplyCase> cases = {
      {"refused frequency",
       R"({"osc":{"error":[{"rx2":{"frequency":[406,{"desc":"out of range"}]}}]}})",
       {},
       {},
       {R"(resolveErr [{"rx2":{"frequency":[406,{"desc":"out of range"}]}}])"}},
      {"switched-off transmitter",
       R"({"osc":{"error":[{"mates":{"tx1":{"battery":[424,{"desc":"failed dependency"}]}}}]}})",
       {},
       {{1, {.Ch = 1}}},
       {R"(resolveErr [{"mates":{"tx1":{"battery":[424,{"desc":"failed dependency"}]}}}])"}},
      {"a null error is still an error", R"({"osc":{"error":null}})", {}, {}, {"resolveErr null"}},
      {"error and values of the same channel",
       R"({"rx1":{"frequency":606500},"osc":{"error":[{"rx1":{"frequency":[406]}}]}})",
       {},
       {{1, {.Ch = 1, .FreqKHz = 606500, .Updated = now}}},
       {R"(resolveErr [{"rx1":{"frequency":[406]}}])", "resolve 1 frequency 606500"}},
      {"osc without error", R"({"osc":{"errors":[406]}})", {}, {}, {}},
      {"osc that is no object", R"({"osc":[{"error":[406]}]})", {}, {}, {}},
      {"an echoed transaction id goes with the error and the values",
       R"({"rx1":{"frequency":606475},"osc":{"error":[{"rx1":{"name":[406]}}],"xid":7}})",
       {},
       {{1, {.Ch = 1, .FreqKHz = 606475, .Updated = now}}},
       {R"(resolveErr [{"rx1":{"name":[406]}}] xid 7)", "resolve 1 frequency 606475 xid 7"}},
      {"a transaction id that is no whole number is none",
       R"({"rx1":{"name":"A"},"osc":{"xid":"7"}})",
       {},
       {{1, {.Ch = 1, .Name = "A", .Updated = now}}},
       {R"(resolve 1 name "A")"}},
  };
  for (const auto& c : cases) expectReplyEffects(c);
}

// Levels under m are stored with a fresh Updated but not confirmed to the sink. A meter without a
// number does not even create its channel, unlike an empty rx member at the top level.
TEST(SscReplies, MetersSetRssi) {
  const Channel known{.Ch = 1, .FreqKHz = 606500, .RSSI = -80.0, .Updated = earlier};
  Channel metered = known;
  metered.RSSI = -62.5;
  metered.Updated = now;

  const std::vector<ReplyCase> cases = {
      {"rssi", R"({"m":{"rx1":{"rssi":-62.5}}})", {}, {{1, {.Ch = 1, .RSSI = -62.5, .Updated = now}}}, {}},
      {"whole rssi", R"({"m":{"rx2":{"rssi":-60}}})", {}, {{2, {.Ch = 2, .RSSI = -60.0, .Updated = now}}}, {}},
      {"a known channel keeps its other values", R"({"m":{"rx1":{"rssi":-62.5}}})", {{1, known}}, {{1, metered}}, {}},
      {"null rssi changes nothing", R"({"m":{"rx1":{"rssi":null}}})", {{1, known}}, {{1, known}}, {}},
      {"text rssi creates nothing", R"({"m":{"rx1":{"rssi":"-62"}}})", {}, {}, {}},
      {"meter that is no object", R"({"m":{"rx1":-62.5}})", {}, {}, {}},
      {"m that is no object", R"({"m":[{"rx1":{"rssi":-62.5}}]})", {}, {}, {}},
      {"only the meters with a number",
       R"({"m":{"rx1":{"rssi":-62.5},"rx2":{"rssi":null}}})",
       {},
       {{1, {.Ch = 1, .RSSI = -62.5, .Updated = now}}},
       {}},
  };
  for (const auto& c : cases) expectReplyEffects(c);
}

// The gauge under mates decides whether a transmitter counts as on. A usable one sets TxOn; a
// missing, non-numeric or out-of-range one takes away gauge and TxOn while the unit stays. A tx
// key alone is enough to create the channel.
TEST(SscReplies, TransmittersSetBattery) {
  // Updated is left alone by battery values: `on` keeps `earlier` throughout.
  const Channel on{.Ch = 1, .Batt = 80, .BattUnit = "%", .BattMin = 300, .TxOn = true, .Updated = earlier};
  const Channel off{.Ch = 1, .BattUnit = "%", .Updated = earlier};
  // Gauge and lifetime are judged apart. A gauge of 100.5 reads as off, yet the 90 minutes sent
  // with it are stored.
  Channel offWithLifetime = off;
  offWithLifetime.BattMin = 90;
  auto battery = [](int64_t batt, int64_t minutes) {
    return Channel{.Ch = 1, .Batt = batt, .BattUnit = "%", .BattMin = minutes, .TxOn = true};
  };

  // The range is checked before truncation: 100.5 is refused although it would truncate to 100,
  // whereas 55.9 is accepted as 55. A lifetime of 65532 still counts as minutes; 65533 and 65535
  // clear them. A battery error acts like a missing battery, but an error on the transmitter's
  // name leaves the reading alone.
  const std::vector<ReplyCase> cases = {
      {"both ends of the gauge are valid, lifetime 0 too",
       R"({"mates":{"tx1":{"battery":{"gauge":0,"lifetime":0}}}})",
       {},
       {{1, battery(0, 0)}},
       {}},
      {"full", R"({"mates":{"tx1":{"battery":{"gauge":100,"lifetime":480}}}})", {}, {{1, battery(100, 480)}}, {}},
      {"reals truncate",
       R"({"mates":{"tx1":{"battery":{"gauge":55.9,"lifetime":123.9}}}})",
       {},
       {{1, battery(55, 123)}},
       {}},
      {"gauge above 100 reads as off, unit kept",
       R"({"mates":{"tx1":{"battery":{"gauge":100.5,"lifetime":90}}}})",
       {{1, on}},
       {{1, offWithLifetime}},
       {}},
      {"negative gauge reads as off",
       R"({"mates":{"tx1":{"battery":{"gauge":-1,"lifetime":90}}}})",
       {{1, on}},
       {{1, offWithLifetime}},
       {}},
      {"text gauge reads as off", R"({"mates":{"tx1":{"battery":{"gauge":"80"}}}})", {{1, on}}, {{1, off}}, {}},
      {"negative lifetime clears minutes",
       R"({"mates":{"tx1":{"battery":{"gauge":80,"lifetime":-1}}}})",
       {{1, on}},
       {{1, {.Ch = 1, .Batt = 80, .BattUnit = "%", .TxOn = true, .Updated = earlier}}},
       {}},
      {"the unknown marks are no minutes",
       R"({"mates":{"tx1":{"battery":{"gauge":80,"lifetime":65535}}}})",
       {{1, on}},
       {{1, {.Ch = 1, .Batt = 80, .BattUnit = "%", .TxOn = true, .Updated = earlier}}},
       {}},
      {"neither is the first of them",
       R"({"mates":{"tx1":{"battery":{"gauge":80,"lifetime":65533}}}})",
       {{1, on}},
       {{1, {.Ch = 1, .Batt = 80, .BattUnit = "%", .TxOn = true, .Updated = earlier}}},
       {}},
      {"the last minutes below the marks are minutes",
       R"({"mates":{"tx1":{"battery":{"gauge":80,"lifetime":65532}}}})",
       {{1, on}},
       {{1, {.Ch = 1, .Batt = 80, .BattUnit = "%", .BattMin = 65532, .TxOn = true, .Updated = earlier}}},
       {}},
      {"missing lifetime clears minutes",
       R"({"mates":{"tx1":{"battery":{"gauge":80}}}})",
       {{1, on}},
       {{1, {.Ch = 1, .Batt = 80, .BattUnit = "%", .TxOn = true, .Updated = earlier}}},
       {}},
      {"missing battery", R"({"mates":{"tx1":{}}})", {{1, on}}, {{1, off}}, {}},
      {"battery that is no object", R"({"mates":{"tx1":{"battery":80}}})", {{1, on}}, {{1, off}}, {}},
      {"a new channel from an empty transmitter", R"({"mates":{"tx3":{}}})", {}, {{3, {.Ch = 3}}}, {}},
      {"a transmitter that is no object still names its channel", R"({"mates":{"tx3":7}})", {}, {{3, {.Ch = 3}}}, {}},
      {"mates that is no object", R"({"mates":[{"tx1":{}}]})", {}, {}, {}},
      {"a transmitter switched off since its last reading",
       R"({"osc":{"error":[{"mates":{"tx1":{"battery":[424,{"desc":"failed dependency"}]}}}]}})",
       {{1, on}},
       {{1, off}},
       {R"(resolveErr [{"mates":{"tx1":{"battery":[424,{"desc":"failed dependency"}]}}}])"}},
      {"an error elsewhere under mates leaves the battery",
       R"({"osc":{"error":[{"mates":{"tx1":{"name":[404]}}}]}})",
       {{1, on}},
       {{1, on}},
       {R"(resolveErr [{"mates":{"tx1":{"name":[404]}}}])"}},
  };
  for (const auto& c : cases) expectReplyEffects(c);
}

// A new list replaces the earlier warnings rather than adding to them, so an empty one clears
// them. The error for a transmitter that is no longer linked clears them too.
TEST(SscReplies, TransmittersBringTheirWarnings) {
  struct Case {
    const char* what;
    // Handled in order on one device, so a second reply meets the warnings the first one left.
    std::vector<std::string> replies;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"two warnings",
       {R"({"mates":{"tx1":{"battery":{"gauge":15,"lifetime":40},"warnings":["LowBattery","AfPeak"]}}})"},
       {"LowBattery", "AfPeak"}},
      {"cleared",
       {R"({"mates":{"tx1":{"battery":{"gauge":15},"warnings":["AfPeak"]}}})",
        R"({"mates":{"tx1":{"battery":{"gauge":15},"warnings":[]}}})"},
       {}},
      {"what is no text is left out",
       {R"({"mates":{"tx1":{"battery":{"gauge":15},"warnings":[7,"",null,"AfPeak"]}}})"},
       {"AfPeak"}},
      {"warnings that are no list", {R"({"mates":{"tx1":{"battery":{"gauge":15},"warnings":"AfPeak"}}})"}, {}},
      {"a transmitter no longer linked has none",
       {R"({"mates":{"tx1":{"battery":{"gauge":15},"warnings":["AfPeak"]}}})",
        R"({"osc":{"error":[{"mates":{"tx1":{"battery":[424],"warnings":[424]}}}]}})"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Device dev = silentReceiver();
    RecordingSink sink;
    for (const auto& text : c.replies) handleReply(dev, *decodeReply(text), now, sink);
    EXPECT_EQ(dev.chanOf(1).Warnings, c.warnings);
  }
}

// Product goes to Model and name to Name exactly as sent: the spaces around " Palco A " stay,
// although channel names are trimmed. A wrong type leaves the old value in place.
TEST(SscReplies, ReceiverIdentityAndSignOfLife) {
  const std::vector<ReplyCase> cases = {
      {"product and name, neither trimmed",
       R"({"device":{"identity":{"product":"EW-DX EM 2"},"name":" Palco A "}})",
       {},
       {},
       {},
       "EW-DX EM 2",
       " Palco A "},
      {"name only", R"({"device":{"name":"B"}})", {}, {}, {}, "EM old", "B"},
      {"wrong types leave both", R"({"device":{"identity":"EW-DX","name":5}})", {}, {}, {}},
      {"null product", R"({"device":{"identity":{"product":null}}})", {}, {}, {}},
      {"device that is no object", R"({"device":"EW-DX"})", {}, {}, {}},
      {"an empty reply", "{}", {}, {}, {}},
      {"only unknown members", R"({"RX1":{"frequency":1},"tx1":{"battery":{"gauge":50}}})", {}, {}, {}},
  };
  for (const auto& c : cases) expectReplyEffects(c);
}

// Needs a test of its own because toJson writes this whole real as 606500, just like an integer,
// so the recorded call text cannot show the type.
TEST(SscReplies, FrequencyReachesTheSinkAsReal) {
  auto reply = decodeReply(R"({"rx1":{"frequency":606500}})");
  ASSERT_TRUE(reply.has_value());
  Device dev = silentReceiver();
  RecordingSink sink;
  handleReply(dev, *reply, now, sink);
  ASSERT_EQ(sink.values.size(), 1u);
  // The comparison below would also accept the integer 606500, since the JSON library compares
  // numbers of different types by value. This check is the one that fixes the type.
  EXPECT_TRUE(sink.values[0].is_number_float());
  EXPECT_EQ(sink.values[0], 606500.0);
}

// Keys are read like sscanf("rx%d"), and only a channel that the receiver can have counts: channel
// 0, negative and absurd numbers make no channel in any place.
TEST(SscReplies, ChannelKeysScanLikeScanfWithinTheReceiversChannels) {
  struct KeyCase {
    std::string key;
    std::optional<int> ch;
  };
  // White space and a plus sign may precede the digits, and reading stops at the first character
  // that is no digit, so "rx004" is 4 and "rx3abc" is 3. The prefix must match exactly. Numbers
  // too big for an int must yield no channel rather than wrap around to a valid one.
  const std::vector<KeyCase> cases = {
      {"rx1", 1},
      {"rx4", 4},
      {"rx004", 4},
      {"rx 3", 3},
      {"rx\t\n3", 3},
      {"rx+3", 3},
      {"rx3abc", 3},
      {"rx3 4", 3},
      {"rx5", std::nullopt},
      {"rx12", std::nullopt},
      {"rx-3", std::nullopt},
      {"rx0", std::nullopt},
      {"rx2147483647", std::nullopt},
      {"rx-2147483648", std::nullopt},
      {"rx2147483648", std::nullopt},
      {"rx99999999999999999999", std::nullopt},
      {"RX1", std::nullopt},
      {"Rx1", std::nullopt},
      {"rx", std::nullopt},
      {"rx-", std::nullopt},
      {"rx+", std::nullopt},
      {"rx+-3", std::nullopt},
      {"rx- 3", std::nullopt},
      {"rxa3", std::nullopt},
      {" rx1", std::nullopt},
      {"xrx1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The JSON library turns these nested pairs into objects: {"m":{"rx1":{"rssi":-50}}} and
    // {"rx1":{"frequency":606500}}. Built this way and not from text, keys with a tab or line
    // break need no escaping.
    std::vector<nlohmann::json> replies = {{{"m", {{c.key, {{"rssi", -50}}}}}}, {{c.key, {{"frequency", 606500}}}}};
    // The same remainder is tried on a transmitter: "rx3abc" becomes "tx3abc". Keys without the
    // lower-case prefix at the start have no such counterpart and are tried in the first two
    // replies only.
    if (c.key.starts_with("rx")) replies.push_back({{"mates", {{"tx" + c.key.substr(2), nlohmann::json::object()}}}});
    for (const auto& reply : replies) {
      SCOPED_TRACE(toJson(reply));
      Device dev = silentReceiver();
      RecordingSink sink;
      handleReply(dev, reply, now, sink);
      EXPECT_EQ(channelNumbers(dev), c.ch ? std::set<int>{*c.ch} : std::set<int>{});
    }
  }
}

// An EM 2 has two channels, an EM 4 four: a reply naming more creates nothing.
TEST(SscReplies, ChannelsAreBoundedByTheProduct) {
  struct ProductCase {
    std::string product;
    std::set<int> channels;  // of a reply naming rx1 to rx5
  };
  const std::vector<ProductCase> cases = {
      {"EWDX2CHD", {1, 2}},
      {"EWDX4CHD", {1, 2, 3, 4}},
      {"", {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    Device dev = silentReceiver();
    dev.Model = c.product;
    nlohmann::json reply;
    for (int ch = 1; ch <= 5; ++ch) {
      // Each number is offered in all three places, so a limit missing from one of them would let
      // a channel too many in.
      reply["rx" + std::to_string(ch)]["name"] = "A";
      reply["m"]["rx" + std::to_string(ch)]["rssi"] = -50;
      reply["mates"]["tx" + std::to_string(ch)] = nlohmann::json::object();
    }
    RecordingSink sink;
    handleReply(dev, reply, now, sink);
    EXPECT_EQ(channelNumbers(dev), c.channels);
    // Only the name is confirmed, once per channel, as meters and transmitters make no calls here.
    // The count thus shows that names beyond the limit were not confirmed either.
    EXPECT_EQ(sink.calls.size(), c.channels.size());
  }
}

// At the top level and under m a channel is named by rx, under mates by tx. With the wrong prefix
// the device must stay without channels, though the number is valid.
TEST(SscReplies, KeyPrefixDependsOnPlace) {
  struct PlaceCase {
    std::string reply;
    std::set<int> channels;
  };
  const std::vector<PlaceCase> cases = {
      {R"({"rx1":{}})", {1}},
      {R"({"tx1":{}})", {}},
      {R"({"m":{"rx1":{"rssi":-50}}})", {1}},
      {R"({"m":{"tx1":{"rssi":-50}}})", {}},
      {R"({"mates":{"tx1":{}}})", {1}},
      {R"({"mates":{"rx1":{}}})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto reply = decodeReply(c.reply);
    ASSERT_TRUE(reply.has_value());
    Device dev = silentReceiver();
    RecordingSink sink;
    handleReply(dev, *reply, now, sink);
    EXPECT_EQ(channelNumbers(dev), c.channels);
  }
}

TEST(SscReplies, ReplyThatIsNoObjectOnlyCountsAsSignOfLife) {
  Device dev = silentReceiver();
  RecordingSink sink;
  // Parsed with the library because decodeReply refuses an array and would give nothing to pass
  // on.
  handleReply(dev, nlohmann::json::parse(R"([{"rx1":{"frequency":606500}}])"), now, sink);
  EXPECT_TRUE(dev.Online);
  EXPECT_EQ(dev.LastSeen, now);
  EXPECT_TRUE(dev.Chans.empty());
  EXPECT_TRUE(sink.calls.empty());
}

// decodeReply is the gate before handleReply: it yields a value just for a text that is one
// complete object, with white space allowed around it.
TEST(SscDecodeReply, AcceptsOnlyOneJsonObject) {
  struct DecodeCase {
    std::string what;
    std::string datagram;
    std::optional<std::string> decoded;  // compact form
  };
  // A number can decode and still be too big to store: 1e300 passes here and is saturated later,
  // while 1e400 exceeds a double and costs the whole datagram.
  const std::vector<DecodeCase> cases = {
      {"object", R"({"rx1":{"frequency":606500}})", R"({"rx1":{"frequency":606500}})"},
      {"white space around it", " {\"m\" : {\"rx1\":{\"rssi\":-62.5}}}\r\n", R"({"m":{"rx1":{"rssi":-62.5}}})"},
      {"array", R"([{"rx1":{}}])", std::nullopt},
      {"string", R"("rx1")", std::nullopt},
      {"number", "606500", std::nullopt},
      {"boolean", "true", std::nullopt},
      {"null", "null", std::nullopt},
      {"empty datagram", "", std::nullopt},
      {"cut short", R"({"rx1":{"frequency":6065)", std::nullopt},
      {"two documents", "{}{}", std::nullopt},
      {"trailing bytes", R"({"rx1":{}}x)", std::nullopt},
      {"number beyond a real", R"({"rx1":{"frequency":1e400}})", std::nullopt},
      // One bad byte or escape is read as U+FFFD; the rest of the reply still counts.
      {"invalid UTF-8", "{\"name\":\"\xff\",\"rx1\":{}}", "{\"name\":\"\uFFFD\",\"rx1\":{}}"},
      {"lone surrogate escape", R"({"rx1":{"name":"A\ud800"}})", "{\"rx1\":{\"name\":\"A\uFFFD\"}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = decodeReply(c.datagram);
    // Both sides must agree before either is read, so the check inside the if can rely on an
    // expected text being there.
    ASSERT_EQ(reply.has_value(), c.decoded.has_value());
    if (reply) {
      EXPECT_EQ(toJson(*reply), *c.decoded);
    }
  }
}

}  // namespace
}  // namespace lintera::ssc

namespace lintera::ssc {
namespace {

// A Digital 6000's answers, read in its own paths.
TEST(SscReplies, Digital6000ChannelsTransmittersAndWarnings) {
  struct Case {
    std::string what;
    std::string reply;
    Channel before;
    Channel after;
    std::vector<std::string> calls;
  };
  const Channel linked{.Ch = 1,
                       .RSSI = -60.0,
                       .Batt = 70,
                       .BattUnit = "%",
                       .BattMin = 150,
                       .TxOn = true,
                       .Updated = earlier,
                       .Warnings = {"LowBattery"}};
  // Times are hours and minutes: "2:30" gives 2 * 60 + 30 = 150, while "-:--" leaves the minutes
  // unset. The battery sits inside the rx member here and so renews Updated, unlike one under
  // mates. Of the three ranges one is reported: for rx2 the maximum 470000 lies below the minimum
  // 470100, and rx3 is beyond this model's two channels.
  const std::vector<Case> cases = {
      {"carrier and name, confirmed at the carrier",
       R"({"rx1":{"carrier":550125,"name":"Voz"}})",
       {.Ch = 1},
       {.Ch = 1, .Name = "Voz", .FreqKHz = 550125, .Updated = now},
       {"resolve 1 carrier 550125", R"(resolve 1 name "Voz")"}},
      {"bank and channel",
       R"({"rx2":{"active_bank_channel":[3,12]}})",
       {.Ch = 2},
       {.Ch = 2, .GroupChan = "3,12", .Updated = now},
       {}},
      {"bank and channel of another shape are skipped",
       R"({"rx2":{"active_bank_channel":[3]}})",
       {.Ch = 2},
       {.Ch = 2, .Updated = now},
       {}},
      {"battery steps and hours",
       R"({"rx1":{"skx":{"battery":["70%","2:30"]}}})",
       {.Ch = 1},
       {.Ch = 1, .Batt = 70, .BattUnit = "%", .BattMin = 150, .TxOn = true, .Updated = now},
       {}},
      {"a full battery",
       R"({"rx1":{"skx":{"battery":["100%","10:05"]}}})",
       {.Ch = 1},
       {.Ch = 1, .Batt = 100, .BattUnit = "%", .BattMin = 605, .TxOn = true, .Updated = now},
       {}},
      {"low: a transmitter on, below the gauge's last step, no number of its own",
       R"({"rx1":{"skx":{"battery":["low","0:12"]}}})",
       {.Ch = 1},
       {.Ch = 1, .BattUnit = "%", .BattMin = 12, .TxOn = true, .Updated = now},
       {}},
      {"time not known yet",
       R"({"rx1":{"skx":{"battery":["30%","-:--"]}}})",
       {.Ch = 1},
       {.Ch = 1, .Batt = 30, .BattUnit = "%", .TxOn = true, .Updated = now},
       {}},
      {"[] is no transmitter, never an empty battery",
       R"({"rx1":{"skx":{"battery":[]}}})",
       linked,
       {.Ch = 1, .RSSI = -60.0, .BattUnit = "%", .TxOn = false, .Updated = now, .Warnings = {"LowBattery"}},
       {}},
      {"warnings as the receiver names them",
       R"({"rx1":{"active_warnings":["RFPeak","LowSignal",7]}})",
       linked,
       {.Ch = 1,
        .RSSI = -60.0,
        .Batt = 70,
        .BattUnit = "%",
        .BattMin = 150,
        .TxOn = true,
        .Updated = now,
        .Warnings = {"RFPeak", "LowSignal"}},
       {}},
      {"warnings cleared",
       R"({"rx1":{"active_warnings":[]}})",
       linked,
       {.Ch = 1, .RSSI = -60.0, .Batt = 70, .BattUnit = "%", .BattMin = 150, .TxOn = true, .Updated = now},
       {}},
      {"a third channel is beyond the unit", R"({"rx3":{"carrier":550125}})", {.Ch = 1}, {.Ch = 1}, {}},
      {"the unit's tuning ranges",
       R"({"osc":{"limits":[{"rx1":{"carrier":{"inc":25,"max":713900,"min":470100}}},)"
       R"({"rx2":{"carrier":{"inc":25,"max":470000,"min":470100}}},{"rx3":{"carrier":{"inc":25,"max":1,"min":0}}}]}})",
       {.Ch = 1},
       {.Ch = 1},
       {"range 1 470100-713900/25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Device dev = silentReceiver();
    dev.Model = "EM6000";
    dev.Chans = {{c.before.Ch, c.before}};
    RecordingSink sink;
    handleReply(dev, *decodeReply(c.reply), now, sink);
    EXPECT_EQ(describe(dev.Chans), describe({{c.after.Ch, c.after}}));
    // Compared apart from the channel text. An empty battery leaves the warnings as they were, and
    // active_warnings replaces them.
    EXPECT_EQ(dev.Chans.at(c.after.Ch).Warnings, c.after.Warnings);
    EXPECT_EQ(sink.calls, c.calls);
  }
}

// The packed meters: RF as (v - 255) / 2 dBm, the stronger antenna counting; audio as (v + 1) / 2 - 128
// dBFS; a row of zeros is no signal.
TEST(SscReplies, Digital6000PackedMeters) {
  struct Case {
    std::string what;
    std::string reply;
    // No value means two things: for channel 1 it demands that the reading is gone, and for
    // channel 2, when both are missing, nothing is checked.
    std::optional<double> rssi1, audio1, rssi2, audio2;
  };
  // In the first row the stronger of 150 and 140 gives (150 - 255) / 2 = -52.5, and 195 gives (195
  // + 1) / 2 - 128 = -30. A row of zeros must erase the old readings, while a short row or one
  // with text leaves them.
  const std::vector<Case> cases = {
      {"a row per channel, antenna 1 stronger",
       R"({"mm":[[150,154,140,144,1,0,90,195,201],[100,100,120,120,0,1,80,1,1]]})", -52.5, -30.0, -67.5, -127.0},
      {"a row of zeros is no signal", R"({"mm":[[0,0,0,0,0,0,0,0,0],[150,150,150,150,1,0,90,255,255]]})", std::nullopt,
       std::nullopt, -52.5, 0.0},
      {"rows under the channel's key", R"({"mm":{"rx2":[255,255,0,0,1,0,100,253,253]}})", -55.0, -20.0, 0.0, -1.0},
      {"a short row changes nothing", R"({"mm":[[150,154,140]]})", -55.0, -20.0, std::nullopt, std::nullopt},
      {"a row with text changes nothing", R"({"mm":[[150,154,140,144,1,0,90,"x",201]]})", -55.0, -20.0, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Device dev = silentReceiver();
    dev.Model = "EM6000-Dante";
    dev.Chans = {{1, {.Ch = 1, .RSSI = -55.0, .Audio = -20.0}}};
    RecordingSink sink;
    handleReply(dev, *decodeReply(c.reply), now, sink);
    EXPECT_EQ(dev.Chans[1].RSSI, c.rssi1);
    EXPECT_EQ(dev.Chans[1].Audio, c.audio1);
    if (c.rssi2 || c.audio2) {
      // Asked before the index operator is used, which would create the channel and hide its
      // absence.
      ASSERT_TRUE(dev.Chans.contains(2));
      EXPECT_EQ(dev.Chans[2].RSSI, c.rssi2);
      EXPECT_EQ(dev.Chans[2].Audio, c.audio2);
    }
    EXPECT_TRUE(sink.calls.empty());
  }
}

}  // namespace
}  // namespace lintera::ssc
