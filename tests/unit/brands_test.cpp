// The brand table against the strings that config.json stores and the API shows: a
// remembered receiver and its address depend on these exact names and ports.

#include "protocol/brands.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/restore.h"
#include "registry/device.h"

namespace lintera {
namespace {

// The brand lookup and the reading of a remembered receiver must agree: a name that one refuses,
// the other refuses too.
TEST(Brands, StoredNamesGiveTheirPortsInExactCaseOnly) {
  struct Case {
    std::string stored;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"Shure", 2202},         {"Sennheiser", 45}, {"shure", std::nullopt}, {"SENNHEISER", std::nullopt},
      {"Other", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const Brand* brand = brandNamed(c.stored);
    ASSERT_EQ(brand != nullptr, c.port.has_value());
    auto remembered = parseRemembered("10.0.0.9|" + c.stored);
    ASSERT_EQ(remembered.has_value(), c.port.has_value());
    // Past this point brand is dereferenced, and for the refused names it is null.
    if (!brand) continue;
    EXPECT_EQ(std::string(brand->name), c.stored);
    EXPECT_EQ(brand->port, *c.port);
    EXPECT_EQ(remembered->port, *c.port);

    Device device;
    device.Host = "10.0.0.9";
    device.Port = *c.port;
    device.Brand = c.stored;
    // The address leaves the port out when it is the brand's own.
    EXPECT_EQ(device.addr(), "10.0.0.9");
  }
}

// 45 is a default, but not Shure's, so it must be written out. With an unknown brand there is no
// default to leave out, and even 2202 is shown.
TEST(Brands, TheOtherBrandsPortIsNotTheDefault) {
  Device device;
  device.Host = "10.0.0.9";
  device.Brand = std::string(brands::shure.name);
  device.Port = brands::sennheiser.port;
  EXPECT_EQ(device.addr(), "10.0.0.9:45");
  device.Brand = "shure";
  device.Port = brands::shure.port;
  EXPECT_EQ(device.addr(), "10.0.0.9:2202") << "a brand is known by its exact name";
}

}  // namespace
}  // namespace lintera
