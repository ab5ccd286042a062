/*
 * Checks the text form in which receivers are remembered, the order in which devices are listed
 * and the JSON written for them. An entry joins an address, a brand and sometimes a protocol with
 * bars. Device::addr() leaves out a port that is the default, and parseRemembered() fills it in
 * again, so both sides must agree on the defaults; one test sends addresses through both. The
 * listing and JSON tests work on snapshots of devices made by the device() helper.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/restore.h"
#include "registry/device.h"
#include "registry/device_json.h"

namespace lintera {
namespace {

TEST(Remembered, EntriesAndWhatTheyGive) {
  struct Case {
    std::string entry;
    std::optional<RememberedReceiver> receiver;
  };
  using R = RememberedReceiver;
  // A port that is missing, 0 or not a number falls back to the default: 2202 for Shure, 45 for
  // Sennheiser, 53212 for ew-g3g4. An unknown brand has no default and needs its own port. Reading
  // is lenient about " 7x", which gives 7, but negative ports and those above 65535 drop the
  // entry. 4294969498 is 2^32 + 2202, so it would pass as 2202 if it were cut to 32 bits. A
  // protocol must also belong to the brand.
  const std::vector<Case> cases = {
      {"10.0.0.7|Shure", R{"10.0.0.7", 2202, "Shure"}},
      {"10.0.0.7:2203|Shure", R{"10.0.0.7", 2203, "Shure"}},
      {"10.0.0.8|Sennheiser", R{"10.0.0.8", 45, "Sennheiser"}},
      {"10.0.0.9:0|Shure", R{"10.0.0.9", 2202, "Shure"}},
      {"10.0.0.9:x|Shure", R{"10.0.0.9", 2202, "Shure"}},
      {"10.0.0.9: 7x|Shure", R{"10.0.0.9", 7, "Shure"}},
      {"10.0.0.9:-1|Shure", std::nullopt},
      {"10.0.0.9|Other", std::nullopt},
      {"10.0.0.9:4000|Other", R{"10.0.0.9", 4000, "Other"}},
      {"10.0.0.9", std::nullopt},
      {"[fe80::1]:2203|Shure", R{"fe80::1", 2203, "Shure"}},
      {"fe80::1|Shure", R{"fe80::1", 2202, "Shure"}},
      {"[fe80::1]|Shure", R{"fe80::1", 2202, "Shure"}},
      {"10.0.0.9:65535|Shure", R{"10.0.0.9", 65535, "Shure"}},
      {"10.0.0.9:65536|Shure", std::nullopt},
      {"10.0.0.9:4294969498|Shure", std::nullopt},
      {"10.0.0.9|Shure|x", std::nullopt},
      // A protocol this version does not speak (written by a newer one) is skipped.
      {"10.0.0.9:45|Sennheiser|x", std::nullopt},
      {"10.0.0.9|Sennheiser|ew-g3g4", R{"10.0.0.9", 53212, "Sennheiser", "ew-g3g4"}},
      {"10.0.0.9:53213|Sennheiser|ew-g3g4", R{"10.0.0.9", 53213, "Sennheiser", "ew-g3g4"}},
      {"10.0.0.9|Shure|uhf-r", R{"10.0.0.9", 2202, "Shure", "uhf-r"}},
      {"10.0.0.9|Shure|ew-g3g4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    auto parsed = parseRemembered(c.entry);
    // Presence must match both ways, so the skip below is reached only when no receiver was
    // expected.
    ASSERT_EQ(parsed.has_value(), c.receiver.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, c.receiver->host);
    EXPECT_EQ(parsed->port, c.receiver->port);
    EXPECT_EQ(parsed->brand, c.receiver->brand);
    EXPECT_EQ(parsed->protocol, c.receiver->protocol);
  }
}

Device device(const std::string& host, int port, const std::string& brand) {
  Device d;
  // The ID always carries the port and never brackets, unlike addr(): fe80::1 on port 45 has the
  // ID fe80::1:45.
  d.ID = host + ":" + std::to_string(port);
  d.Host = host;
  d.Port = port;
  d.Brand = brand;
  return d;
}

TEST(Device, RememberedAddress) {
  EXPECT_EQ(device("192.168.1.20", 2202, "Shure").addr(), "192.168.1.20");
  EXPECT_EQ(device("192.168.1.20", 2203, "Shure").addr(), "192.168.1.20:2203");
  EXPECT_EQ(device("192.168.1.21", 45, "Sennheiser").addr(), "192.168.1.21");
  EXPECT_EQ(device("192.168.1.21", 2202, "Sennheiser").addr(), "192.168.1.21:2202");
  // An IPv6 host keeps its port apart in brackets, the form that is read back.
  EXPECT_EQ(device("fe80::1", 45, "Other").addr(), "[fe80::1]:45");
  EXPECT_EQ(device("fe80::1", 2203, "Shure").addr(), "[fe80::1]:2203");
  EXPECT_EQ(device("fe80::1", 2202, "Shure").addr(), "fe80::1");
  Device rack = device("192.168.1.22", 53212, "Sennheiser");
  // The protocol changes the default port: 53212 is left out here, though plain Sennheiser would
  // leave out 45.
  rack.Protocol = "ew-g3g4";
  EXPECT_EQ(rack.addr(), "192.168.1.22");
  for (const auto& d : {device("fe80::1", 2203, "Shure"), device("fe80::1", 2202, "Shure"),
                        device("fe80::1%eth0", 45, "Other"), device("10.0.0.1", 2203, "Shure")}) {
    SCOPED_TRACE(d.ID);
    // Builds an entry without a protocol and reads it back. The zone in fe80::1%eth0 must survive,
    // and so must a default port that was never written.
    auto back = parseRemembered(d.addr() + "|" + d.Brand);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->host, d.Host);
    EXPECT_EQ(back->port, d.Port);
  }
}

TEST(Device, ListOrder) {
  std::vector<DeviceView> views;
  for (auto [host, port] : std::vector<std::pair<std::string, int>>{{"receiver.local", 2202},
                                                                    {"10.0.0.10", 2202},
                                                                    {"10.0.0.9", 2202},
                                                                    {"::ffff:10.0.0.8", 45},
                                                                    {"10.0.0.5", 45},
                                                                    {"10.0.0.5", 2202},
                                                                    {"fe80::1", 45},
                                                                    {"alpha.local", 45}})
    views.push_back(device(host, port, "Shure").snapshot());
  sortForListing(views);
  std::vector<std::string> ids;
  for (const auto& view : views) ids.push_back(view.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"10.0.0.5:2202", "10.0.0.5:45", "::ffff:10.0.0.8:45", "10.0.0.9:2202",
                                           "10.0.0.10:2202", "alpha.local:45", "fe80::1:45", "receiver.local:2202"}));
}

TEST(Device, JsonForms) {
  auto written = [](const Device& d) {
    std::string text;
    appendDeviceViewJson(text, d.snapshot());
    return text;
  };
  Device d = device("10.0.0.9", 2202, "Shure");
  EXPECT_EQ(written(d),
            "{\"id\":\"10.0.0.9:2202\",\"host\":\"10.0.0.9\",\"port\":2202,\"brand\":\"Shure\",\"model\":\"\","
            "\"name\":\"\",\"band\":\"\",\"fw\":\"\",\"online\":false,\"error\":\"\",\"lastSeen\":0,\"channels\":[]}");
  // chanOf() adds the channel if it is not there yet. Channel 2 is made first on purpose of order:
  // the JSON must still list channel 1 before it. Its fields are all set before chanOf(1) runs, so
  // nothing depends on the reference outliving that second addition.
  Channel& second = d.chanOf(2);
  second.Name = "<Vox>";
  second.FreqKHz = 550125;
  second.GroupChan = "1,2";
  second.RSSI = -62.5;
  second.Batt = 3;
  second.BattUnit = "bars";
  second.Updated = 17;
  d.chanOf(1);
  EXPECT_EQ(written(d),
            "{\"id\":\"10.0.0.9:2202\",\"host\":\"10.0.0.9\",\"port\":2202,\"brand\":\"Shure\",\"model\":\"\","
            "\"name\":\"\",\"band\":\"\",\"fw\":\"\",\"online\":false,\"error\":\"\",\"lastSeen\":0,\"channels\":"
            "[{\"ch\":1,\"name\":\"\",\"freqKHz\":0,\"rssi\":null,\"audio\":null,\"batt\":null,\"battUnit\":\"\","
            "\"battMin\":null,\"txModel\":\"\",\"txOn\":false,\"updated\":0},"
            "{\"ch\":2,\"name\":\"\\u003cVox\\u003e\",\"freqKHz\":550125,\"groupChan\":\"1,2\",\"rssi\":-62.5,"
            "\"audio\":null,\"batt\":3,\"battUnit\":\"bars\",\"battMin\":null,\"txModel\":\"\",\"txOn\":false,"
            "\"updated\":17}]}");
}

}  // namespace
}  // namespace lintera
