// The ew G3/G4 text records as the racks send them: splitting, each record's reading, the
// levels' scales, the numbered errors, and the devinfo discovery messages.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/ew_g/devinfo.h"
#include "protocol/ew_g/readings.h"
#include "protocol/ew_g/records.h"

namespace lintera::ewg {
namespace {

// Records end at a carriage return or line feed, empty pieces are dropped, and a last record
// without an ending still counts. Only the first space divides keyword from rest, so "ew500 G3"
// stays whole. The colon of a numbered error stays in its keyword.
TEST(EwgRecords, SplitsADatagramIntoItsRecords) {
  struct Case {
    const char* datagram;
    std::vector<std::pair<std::string, std::string>> records;
  };
  const Case cases[] = {
      {"RF 52 1 1\rAF 30 45 0\rBat 70\r", {{"RF", "52 1 1"}, {"AF", "30 45 0"}, {"Bat", "70"}}},
      {"Name ew500 G3\r", {{"Name", "ew500 G3"}}},
      {"Msg\r", {{"Msg", ""}}},
      {"Frequency 542000 3 5\r\n\r\nConfig 17", {{"Frequency", "542000 3 5"}, {"Config", "17"}}},
      {"\r\r", {}},
      {"1020: Out of range [ see RfConfig ]\r", {{"1020:", "Out of range [ see RfConfig ]"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& record : splitRecords(c.datagram)) found.emplace_back(record.keyword, record.rest);
    EXPECT_EQ(found, c.records);
  }
}

// Only the pushed round counts as cyclic; names, frequencies, errors and an empty datagram do not.
TEST(EwgRecords, APushedRoundOfMetersIsToldFromAnswers) {
  EXPECT_TRUE(isCyclic("RF1 40 60 1\rRF2 35 55 0\rStates 0 1\rRF 52 1 1\rAF 30 45 0\rBat 70\rMsg OK\rConfig 3\r"));
  EXPECT_FALSE(isCyclic("Name VOX\rFrequency 542000 3 5\r"));
  EXPECT_FALSE(isCyclic("1020: Out of range [ see RfConfig ]\r"));
  EXPECT_FALSE(isCyclic(""));
}

// Empty both when the text is not exactly one record and when the record is not read, so tests of
// refused records must pass a single record.
std::optional<Reading> readOne(const std::string& text) {
  auto records = splitRecords(text);
  if (records.size() != 1) return std::nullopt;
  return readRecord(records[0]);
}

TEST(EwgRecords, MetersAreReadOnTheirScales) {
  struct Case {
    const char* record;
    // Each row sets exactly one of the two levels, and that choice decides which kind of reading
    // the loop expects.
    std::optional<double> rfDbm;
    std::optional<double> audioDb;
    bool pilot;
  };
  // RF: 100 % is 40 dBµV (-67 dBm); AF: the peers' points, straight lines between them.
  const Case cases[] = {
      {"RF 100 1 1", -67, std::nullopt, true},  {"RF 50 2 1", -87, std::nullopt, true},
      {"RF 0 1 0", -107, std::nullopt, false},  {"AF 0 0 0", std::nullopt, -50, false},
      {"AF 5 5 0", std::nullopt, -50, false},   {"AF 10 10 0", std::nullopt, -40, false},
      {"AF 20 20 0", std::nullopt, -25, false}, {"AF 45 50 0", std::nullopt, -10, false},
      {"AF 65 70 0", std::nullopt, -5, false},  {"AF 85 90 0", std::nullopt, 0, false},
      {"AF 100 100 0", std::nullopt, 0, false},
  };
  // RF rises 0.4 dB for each percent from -107 dBm, so 50 % gives -107 + 20 = -87. AF is flat at
  // both ends: 0 and 5 both give -50 dB, and the two highest rows both give 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto reading = readOne(c.record);
    ASSERT_TRUE(reading.has_value());
    if (c.rfDbm) {
      // std::get throws on a reading of another kind, so a record taken for the wrong one fails
      // the test.
      const auto& rf = std::get<RfReading>(*reading);
      EXPECT_DOUBLE_EQ(rfDbm(rf.percent), *c.rfDbm);
      EXPECT_EQ(rf.pilot, c.pilot);
    } else {
      EXPECT_DOUBLE_EQ(audioDbfs(std::get<AfReading>(*reading).percent), *c.audioDb);
    }
  }
}

TEST(EwgRecords, BatteryQuestionMarkIsNoTransmitterNotAnEmptyBattery) {
  struct Case {
    const char* record;
    // Two levels of absence: "Bat ?" is a valid reading without a percentage, while "Bat 101"
    // gives no reading at all.
    std::optional<int> percent;
  };
  const Case cases[] = {{"Bat 100", 100}, {"Bat 70", 70}, {"Bat 30", 30}, {"Bat 0", 0}, {"Bat ?", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto reading = readOne(c.record);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(std::get<BatteryReading>(*reading).percent, c.percent);
  }
  // Values outside 0 to 100 are refused, not pulled to the nearest limit.
  EXPECT_FALSE(readOne("Bat 101").has_value());
  EXPECT_FALSE(readOne("Bat -1").has_value());
}

// "RfConfig 516000 558000" fails because a band needs three numbers: lowest, highest and step.
// "Config -3" fails for its sign, and "Squelch 5" is well formed but has a keyword that is not
// read.
TEST(EwgRecords, EchoesAndQueriesAreNoData) {
  // An echoed push, a keyword alone (the echo of a query), keywords not read, malformed values.
  for (const char* record : {"Push 10 1000 1", "Push 0 0 1", "Name", "Frequency", "RfConfig", "Squelch 5",
                             "Frequency abc", "RF x 1 1", "Config", "Config -3", "RfConfig 516000 558000"}) {
    SCOPED_TRACE(record);
    EXPECT_FALSE(readOne(record).has_value());
  }
}

TEST(EwgRecords, ConfigurationRecordsKeepTheirWholeValue) {
  auto name = readOne("Name ew500 G3");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(std::get<NameReading>(*name).name, "ew500 G3");

  struct Case {
    const char* record;
    int64_t kHz;
    // The channel has two digits after a comma, so bank 3, channel 5 is "3,05". Bank 21 is shown
    // as U1. Zeros give an empty text, just like a record that carries no bank at all.
    std::string bankChannel;
  };
  const Case cases[] = {
      {"Frequency 542000 3 5", 542000, "3,05"},
      {"Frequency 518200 21 12", 518200, "U1,12"},
      {"Frequency 530125 0 0", 530125, ""},
      {"Frequency 530125", 530125, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto reading = readOne(c.record);
    ASSERT_TRUE(reading.has_value());
    const auto& frequency = std::get<FrequencyReading>(*reading);
    EXPECT_EQ(frequency.kHz, c.kHz);
    EXPECT_EQ(bankChannelText(frequency), c.bankChannel);
  }

  auto limits = readOne("RfConfig 516000 558000 25 606000 648000 125");
  ASSERT_TRUE(limits.has_value());
  // Six numbers make two bands of three. The reference points into limits, which must outlive it.
  const auto& bands = std::get<LimitsReading>(*limits).bands;
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[1].minKHz, 606000);
  EXPECT_EQ(bands[1].stepKHz, 125);

  // Warnings are divided at spaces, so the underscore inside each one is part of its name.
  auto warnings = readOne("Msg Low_Battery RF_Mute");
  ASSERT_TRUE(warnings.has_value());
  EXPECT_EQ(std::get<WarningsReading>(*warnings).warnings, (std::vector<std::string>{"Low_Battery", "RF_Mute"}));
  // "OK" is a reading with no warnings, not a warning called OK and not a missing reading. This
  // lets a good status clear older warnings.
  EXPECT_TRUE(std::get<WarningsReading>(*readOne("Msg OK")).warnings.empty());
}

TEST(EwgRecords, NumberedErrorsAreRefusalsWithTheirReason) {
  struct Case {
    const char* record;
    int code;
    const char* reason;
  };
  // Known codes get their own sentence with the receiver's text in brackets. 1099 has none and
  // falls back to a general sentence, which still shows code and text.
  const Case cases[] = {
      {"1000: Unknown keyword", 1000, "o receptor não conhece o comando (1000: Unknown keyword)"},
      {"1010: Bad parameter", 1010, "o receptor não aceitou o valor (1010: Bad parameter)"},
      {"1020: Out of range [ see RfConfig ]", 1020,
       "o valor está fora da faixa do receptor (1020: Out of range [ see RfConfig ])"},
      {"1030: Relative value not allowed", 1030,
       "o receptor não aceita um valor relativo (1030: Relative value not allowed)"},
      {"1040: Wrong parameter count", 1040, "o número de parâmetros está errado (1040: Wrong parameter count)"},
      {"1050: Missing CR", 1050, "o comando chegou sem o fim de linha (1050: Missing CR)"},
      {"1099: Busy", 1099, "o receptor respondeu com o erro 1099: Busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto reading = readOne(c.record);
    ASSERT_TRUE(reading.has_value());
    const auto& error = std::get<ReceiverError>(*reading);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(reasonOf(error), c.reason);
  }
  // A number that is no error code is no error.
  EXPECT_FALSE(readOne("12: nothing").has_value());
}

TEST(EwgRecords, PushAsksForAWholeCycleWithinTheUnitsLimits) {
  using namespace std::chrono_literals;
  // Seconds come first, then milliseconds. The duration is held within 1 to 300 seconds, and both
  // 150 ms and 0 ms go out as 100.
  EXPECT_EQ(pushRecord(10s, 1000ms), "Push 10 1000 1\r");
  EXPECT_EQ(pushRecord(1000s, 150ms), "Push 300 100 1\r");
  EXPECT_EQ(pushRecord(0s, 0ms), "Push 1 100 1\r");
  // Zeros mean a request for the configuration. Because pushRecord raises its own zeros, a push
  // for meters can't turn into this request by accident.
  EXPECT_EQ(configurationRequest(), "Push 0 0 1\r");
}

TEST(EwgDevinfo, TheRequestIsByteExact) {
  std::string request = devinfoRequest();
  // 8 bytes of head, 25 of command, 999 zeros and 3 closing bytes make 1035.
  ASSERT_EQ(request.size(), 1035u);
  // The length is given because the literal contains zeros; without it the string would end at the
  // first one.
  EXPECT_EQ(request.substr(0, 8), std::string("\x12\x07\x06\x20\x00\x00\x19\x00", 8));
  EXPECT_EQ(request.substr(8, 25), "[servicecommand]devinfo\r\n");
  EXPECT_EQ(request.substr(33, 999), std::string(999, '\0'));
  EXPECT_EQ(request.substr(1032), "\x01\x01\x01");
}

TEST(EwgDevinfo, AnswersGiveTheModelAndAddress) {
  struct Case {
    std::string datagram;
    std::optional<std::string> model;
    std::string id;
    std::string address;
  };
  // A model may contain spaces, so its value runs up to the ID field, not to the next space.
  // Fields may be parted by spaces or line ends, and bytes before "Model=" or zeros after the
  // address are left out. Without a model there is no answer, even when ID and address are
  // present.
  const Case cases[] = {
      {"Model=EM 300-500 G4 ID=00:1B:66:12:34:56 IPA=192.168.1.40\r\n", "EM 300-500 G4", "00:1B:66:12:34:56",
       "192.168.1.40"},
      {"Model=EM500G3\r\nID=00:1B:66:AA:BB:CC\r\nIPA=169.254.3.7", "EM500G3", "00:1B:66:AA:BB:CC", "169.254.3.7"},
      {std::string("\x12\x07", 2) + "Model=EM 2000 ID=1 IPA=10.0.0.2" + std::string(4, '\0'), "EM 2000", "1",
       "10.0.0.2"},
      {"ID=00:1B:66:12:34:56 IPA=192.168.1.40", std::nullopt, "", ""},
      {"", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    auto answer = readDevinfoAnswer(c.datagram);
    ASSERT_EQ(answer.has_value(), c.model.has_value());
    // The line above has already checked that absence was expected, so there is nothing more to
    // compare.
    if (!answer) continue;
    EXPECT_EQ(answer->model, *c.model);
    EXPECT_EQ(answer->id, c.id);
    EXPECT_EQ(answer->address, c.address);
  }
}

}  // namespace
}  // namespace lintera::ewg
