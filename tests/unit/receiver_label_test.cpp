// How log lines name a receiver: what it reports of itself, then where it is.

#include "registry/receiver_label.h"

#include <gtest/gtest.h>

namespace lintera {
namespace {

// Fills just the fields the label is built from; everything else keeps its default.
ReceiverFields receiver(std::string brand, std::string model, std::string name, std::string host, int port) {
  ReceiverFields fields;
  fields.Brand = std::move(brand);
  fields.Model = std::move(model);
  fields.Name = std::move(name);
  fields.Host = std::move(host);
  fields.Port = port;
  return fields;
}

// An empty model or name leaves neither a double space nor empty quotes. A line break in a name is
// written as \n, so a receiver cannot split a log line, and an IPv6 address stands in brackets to
// keep its colons apart from the one before the port.
TEST(ReceiverLabel, NamesWhatIsKnownBesideTheAddress) {
  struct Case {
    const char* what;
    ReceiverFields fields;
    const char* expected;
  } cases[] = {
      {"model and name", receiver("Shure", "ULXD4Q", "Palco A", "192.168.1.57", 2202),
       "Shure ULXD4Q \"Palco A\" 192.168.1.57:2202"},
      {"not yet identified", receiver("Sennheiser", "", "", "10.0.0.9", 45), "Sennheiser 10.0.0.9:45"},
      {"a name without a model", receiver("Shure", "", "Palco", "10.0.0.8", 2203), "Shure \"Palco\" 10.0.0.8:2203"},
      {"a name that would break the line", receiver("Shure", "QLXD4", "a\nb", "fe80::1", 2202),
       "Shure QLXD4 \"a\\nb\" [fe80::1]:2202"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(receiverLabel(c.fields), c.expected);
  }
}

}  // namespace
}  // namespace lintera
