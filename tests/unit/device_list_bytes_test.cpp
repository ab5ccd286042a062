// The receiver list as the control app and the panel receive it, pinned to the byte for a
// fixed set of receivers: sort order, key order, escaping, invalid UTF-8, absent readings,
// and the number forms of reals and integers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <boost/asio/io_context.hpp>

#include "core/log.h"
#include "registry/device_json.h"
#include "registry/driver.h"
#include "registry/registry.h"

namespace lintera {
namespace {

// The records are filled by the test itself; the driver never runs (the loop is not run).
class IdleDriver : public Driver {
 public:
  // co_return makes each body a coroutine, which is how it yields the awaitable that the interface
  // asks for. The two setters would report no error.
  boost::asio::awaitable<void> run(std::shared_ptr<Device>) override { co_return; }
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device>, int, int64_t) override { co_return std::nullopt; }
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device>, int, std::string) override { co_return std::nullopt; }
};

// Receivers and channels are added in another order than the expected one, such as channels 1, 3,
// 2, so the output shows sorting and not insertion. Each Channel reference is finished with before
// the next chanOf call, so nothing here relies on a reference staying valid while channels are
// added.
void fillReceivers(Registry& registry) {
  auto shure = registry.addDevice("10.0.0.10", 2202, "Shure");
  shure->Model = "ULXD4Q";
  shure->Name = "Palco \"A\" \\ <main> & co";
  shure->Band = "G50";
  shure->FW = "2.7.6.0";
  shure->Online = true;
  shure->LastSeen = 1765800000123;
  Channel& lead = shure->chanOf(1);
  lead.Name = "Vox\xe2\x80\xa8Lead";
  lead.FreqKHz = 550125;
  // groupChan is left out of the output for channels that do not set it, unlike an unset battMin,
  // which is written as null.
  lead.GroupChan = "1,12";
  lead.RSSI = -62.5;
  lead.Audio = -18.0;
  lead.Batt = 5;
  lead.BattUnit = "bars";
  lead.BattMin = 125;
  lead.TxModel = "ULXD2";
  lead.TxOn = true;
  lead.Updated = 1765800000100;
  Channel& broken = shure->chanOf(3);
  broken.Name = "bad \xff \xc3";
  Channel& controls = shure->chanOf(2);
  controls.Name = "tab\there\nnl\x01\x1f/";
  controls.RSSI = -70.0;
  controls.Audio = 0.1;
  // Zero is a real reading and is written as 0; only a reading that was never set becomes null.
  controls.Batt = 0;
  controls.BattUnit = "bars";
  controls.Updated = 42;

  auto ewdx = registry.addDevice("10.0.0.9", 45, "Sennheiser");
  ewdx->Model = "EW-DX EM 4 Dante";
  ewdx->Name = "Ação · ─ \xe2\x80\xa9 </script>";
  ewdx->Err = "o receptor não responde (UDP 45)";
  Channel& small = ewdx->chanOf(1);
  // Very small and very large reals use an exponent, 1e-7 and 1e+21, while 123456789012.0 is
  // written out in full without a decimal point.
  small.RSSI = 1e-7;
  small.Batt = 100;
  small.BattUnit = "%";
  small.BattMin = 4294967296;
  small.TxModel = "SK";
  small.Updated = -1;
  Channel& odd = ewdx->chanOf(4);
  // Together with the minimum on channel 2 this shows that integers keep all 64 bits. Going
  // through a double would round the last digits.
  odd.FreqKHz = std::numeric_limits<int64_t>::max();
  // JSON has no form for NaN, so it is written as null, the same as an absent reading. Negative
  // zero keeps its sign and becomes -0.
  odd.RSSI = std::nan("");
  odd.Audio = -0.0;
  odd.Batt = -3;
  odd.BattUnit = "%";
  Channel& large = ewdx->chanOf(2);
  large.RSSI = 1e21;
  large.Audio = 123456789012.0;
  large.BattMin = std::numeric_limits<int64_t>::min();
  large.Name = "\xf0\x9f\x8e\xa4 mic \xed\xa0\x80";

  registry.addDevice("10.0.0.9", 2202, "Shure");
  registry.addDevice("::ffff:10.0.0.8", 45, "Sennheiser")->Name = "mapped";
  registry.addDevice("receiver.local", 2202, "Shure")->Online = true;
  registry.addDevice("fe80::1", 45, "Other");
  registry.addDevice("10.0.0.10", 2203, "Shure")->Model = std::string("nul\0inside", 10);
}

const char* const expectedList =
    "["
    "{\"id\":\"::ffff:10.0.0.8:45\",\"host\":\"::ffff:10.0.0.8\",\"port\":45,\"brand\":\"Sennheiser\",\"model\":\"\","
    "\"name\":\"mapped\",\"band\":\"\",\"fw\":\"\",\"online\":false,\"error\":\"\",\"lastSeen\":0,\"channels\":[]},"
    "{\"id\":\"10.0.0.9:2202\",\"host\":\"10.0.0.9\",\"port\":2202,\"brand\":\"Shure\",\"model\":\"\",\"name\":\"\","
    "\"band\":\"\",\"fw\":\"\",\"online\":false,\"error\":\"\",\"lastSeen\":0,\"channels\":[]},"
    "{\"id\":\"10.0.0.9:45\",\"host\":\"10.0.0.9\",\"port\":45,\"brand\":\"Sennheiser\",\"model\":\"EW-DX EM 4 Dante\","
    "\"name\":\"Ação · ─ \\u2029 \\u003c/script\\u003e\",\"band\":\"\",\"fw\":\"\",\"online\":false,"
    "\"error\":\"o receptor não responde (UDP 45)\",\"lastSeen\":0,\"channels\":["
    "{\"ch\":1,\"name\":\"\",\"freqKHz\":0,\"rssi\":1e-7,\"audio\":null,\"batt\":100,\"battUnit\":\"%\","
    "\"battMin\":4294967296,\"txModel\":\"SK\",\"txOn\":false,\"updated\":-1},"
    "{\"ch\":2,\"name\":\"\xf0\x9f\x8e\xa4 mic \\ufffd\\ufffd\\ufffd\",\"freqKHz\":0,\"rssi\":1e+21,"
    "\"audio\":123456789012,\"batt\":null,\"battUnit\":\"\",\"battMin\":-9223372036854775808,\"txModel\":\"\","
    "\"txOn\":false,\"updated\":0},"
    "{\"ch\":4,\"name\":\"\",\"freqKHz\":9223372036854775807,\"rssi\":null,\"audio\":-0,\"batt\":-3,"
    "\"battUnit\":\"%\",\"battMin\":null,\"txModel\":\"\",\"txOn\":false,\"updated\":0}]},"
    "{\"id\":\"10.0.0.10:2202\",\"host\":\"10.0.0.10\",\"port\":2202,\"brand\":\"Shure\",\"model\":\"ULXD4Q\","
    "\"name\":\"Palco \\\"A\\\" \\\\ \\u003cmain\\u003e \\u0026 co\",\"band\":\"G50\",\"fw\":\"2.7.6.0\","
    "\"online\":true,\"error\":\"\",\"lastSeen\":1765800000123,\"channels\":["
    "{\"ch\":1,\"name\":\"Vox\\u2028Lead\",\"freqKHz\":550125,\"groupChan\":\"1,12\",\"rssi\":-62.5,\"audio\":-18,"
    "\"batt\":5,\"battUnit\":\"bars\",\"battMin\":125,\"txModel\":\"ULXD2\",\"txOn\":true,\"updated\":1765800000100},"
    "{\"ch\":2,\"name\":\"tab\\there\\nnl\\u0001\\u001f/\",\"freqKHz\":0,\"rssi\":-70,\"audio\":0.1,\"batt\":0,"
    "\"battUnit\":\"bars\",\"battMin\":null,\"txModel\":\"\",\"txOn\":false,\"updated\":42},"
    "{\"ch\":3,\"name\":\"bad \\ufffd \\ufffd\",\"freqKHz\":0,\"rssi\":null,\"audio\":null,\"batt\":null,"
    "\"battUnit\":\"\",\"battMin\":null,\"txModel\":\"\",\"txOn\":false,\"updated\":0}]},"
    "{\"id\":\"10.0.0.10:2203\",\"host\":\"10.0.0.10\",\"port\":2203,\"brand\":\"Shure\","
    "\"model\":\"nul\\u0000inside\",\"name\":\"\",\"band\":\"\",\"fw\":\"\",\"online\":false,\"error\":\"\","
    "\"lastSeen\":0,\"channels\":[]},"
    "{\"id\":\"fe80::1:45\",\"host\":\"fe80::1\",\"port\":45,\"brand\":\"Other\",\"model\":\"\",\"name\":\"\","
    "\"band\":\"\",\"fw\":\"\",\"online\":false,\"error\":\"\",\"lastSeen\":0,\"channels\":[]},"
    "{\"id\":\"receiver.local:2202\",\"host\":\"receiver.local\",\"port\":2202,\"brand\":\"Shure\",\"model\":\"\","
    "\"name\":\"\",\"band\":\"\",\"fw\":\"\",\"online\":true,\"error\":\"\",\"lastSeen\":0,\"channels\":[]}"
    "]";

TEST(DeviceList, BytesOfAFixedSetOfReceivers) {
  // The loop only supplies an executor and is never run, so no driver can alter the records
  // between filling and writing. It is declared first and therefore outlives the registry that
  // uses it.
  boost::asio::io_context loop;
  Log quiet([](std::string_view) {});
  Registry registry(
      loop.get_executor(), quiet, [](const std::string&, const std::string&) { return std::make_shared<IdleDriver>(); },
      [] {});
  fillReceivers(registry);
  std::string written;
  appendDeviceListJson(written, registry.records());
  EXPECT_EQ(written, expectedList);
}

}  // namespace
}  // namespace lintera
