// What the record says when it looks at the receivers again.

#include <gtest/gtest.h>

#include "app/receiver_watch.h"

namespace lintera {
namespace {

DeviceView receiver(const std::string& id, bool online, const std::string& err = "") {
  DeviceView view;
  view.ID = id;
  view.Brand = id.find(':') == std::string::npos ? "Shure" : "Sennheiser";
  view.Online = online;
  view.Err = err;
  return view;
}

TEST(ReceiverWatch, EachLookGivesTheChangesSinceTheLastOne) {
  const std::string refused = "a porta 2202 recusou a conexão";
  const std::string lost = "conexão perdida";
  struct Look {
    const char* what;
    std::vector<DeviceView> receivers;
    std::vector<std::string> lines;
  };
  const std::vector<Look> looks = {
      {"added, not yet reached", {receiver("10.0.0.7", false)}, {}},
      {"refused: the hint", {receiver("10.0.0.7", false, refused)}, {"Receptor Shure 10.0.0.7: " + refused}},
      {"still refused", {receiver("10.0.0.7", false, refused)}, {}},
      {"online", {receiver("10.0.0.7", true)}, {"Receptor online: Shure 10.0.0.7"}},
      {"a second one, online at once",
       {receiver("10.0.0.7", true), receiver("10.0.0.8:45", true)},
       {"Receptor online: Sennheiser 10.0.0.8:45"}},
      {"the first lost, with its text",
       {receiver("10.0.0.7", false, lost), receiver("10.0.0.8:45", true)},
       {"Receptor sem resposta: Shure 10.0.0.7 (" + lost + ")"}},
      {"its text changes while it is away",
       {receiver("10.0.0.7", false, refused), receiver("10.0.0.8:45", true)},
       {"Receptor Shure 10.0.0.7: " + refused}},
      {"the second lost without a text, the first back",
       {receiver("10.0.0.7", true), receiver("10.0.0.8:45", false)},
       {"Receptor online: Shure 10.0.0.7", "Receptor sem resposta: Sennheiser 10.0.0.8:45"}},
      {"the second removed", {receiver("10.0.0.7", true)}, {}},
      {"added again: afresh", {receiver("10.0.0.7", true), receiver("10.0.0.8:45", false)}, {}},
  };
  std::map<std::string, SeenReceiver> seen;
  for (const auto& look : looks) {
    SCOPED_TRACE(look.what);
    EXPECT_EQ(receiverChanges(seen, look.receivers), look.lines);
  }
}

}  // namespace
}  // namespace lintera
