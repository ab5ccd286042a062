// What the record says when it looks at the receivers again.

#include <gtest/gtest.h>

#include "app/receiver_watch.h"

namespace lintera {
namespace {

// A Shure receiver at 10.0.0.7 or an EW-DX at 10.0.0.8; the model and name once it reported them.
DeviceView receiver(const std::string& host, bool online, const std::string& err = "", const std::string& model = "",
                    const std::string& name = "") {
  DeviceView view;
  view.Host = host;
  // The host alone decides the port, and the port the brand, so a receiver keeps the same ID from
  // look to look.
  view.Port = host == "10.0.0.7" ? 2202 : 45;
  view.ID = host + ":" + std::to_string(view.Port);
  view.Brand = view.Port == 2202 ? "Shure" : "Sennheiser";
  view.Model = model;
  view.Name = name;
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
  // The looks form one sequence, each compared with the state the one before left, so rows cannot
  // be moved or dropped alone. An unchanged error is not repeated, and a receiver first seen
  // offline without a text gives no line. In the last look, a remembered online state would give
  // "Receptor sem resposta"; no line shows that removal made the watch forget the receiver.
  const std::vector<Look> looks = {
      {"added, not yet reached", {receiver("10.0.0.7", false)}, {}},
      {"refused: the hint", {receiver("10.0.0.7", false, refused)}, {"Receptor Shure 10.0.0.7:2202: " + refused}},
      {"still refused", {receiver("10.0.0.7", false, refused)}, {}},
      {"online, with the model and name it reported",
       {receiver("10.0.0.7", true, "", "ULXD4Q", "Palco A")},
       {"Receptor online: Shure ULXD4Q \"Palco A\" 10.0.0.7:2202"}},
      {"a second one, online at once, its model known",
       {receiver("10.0.0.7", true, "", "ULXD4Q", "Palco A"), receiver("10.0.0.8", true, "", "EWDX2CHD")},
       {"Receptor online: Sennheiser EWDX2CHD 10.0.0.8:45"}},
      {"the first lost, with its text",
       {receiver("10.0.0.7", false, lost, "ULXD4Q", "Palco A"), receiver("10.0.0.8", true, "", "EWDX2CHD")},
       {"Receptor sem resposta: Shure ULXD4Q \"Palco A\" 10.0.0.7:2202 (" + lost + ")"}},
      {"its text changes while it is away",
       {receiver("10.0.0.7", false, refused, "ULXD4Q", "Palco A"), receiver("10.0.0.8", true, "", "EWDX2CHD")},
       {"Receptor Shure ULXD4Q \"Palco A\" 10.0.0.7:2202: " + refused}},
      {"the second lost without a text, the first back",
       {receiver("10.0.0.7", true, "", "ULXD4Q", "Palco A"), receiver("10.0.0.8", false, "", "EWDX2CHD")},
       {"Receptor online: Shure ULXD4Q \"Palco A\" 10.0.0.7:2202",
        "Receptor sem resposta: Sennheiser EWDX2CHD 10.0.0.8:45"}},
      {"the second removed", {receiver("10.0.0.7", true, "", "ULXD4Q", "Palco A")}, {}},
      {"added again: afresh", {receiver("10.0.0.7", true, "", "ULXD4Q", "Palco A"), receiver("10.0.0.8", false)}, {}},
  };
  // Lives outside the loop because receiverChanges both reads it and brings it up to date; a fresh
  // map for each look would report an online receiver again every time.
  std::map<std::string, SeenReceiver> seen;
  for (const auto& look : looks) {
    SCOPED_TRACE(look.what);
    std::vector<const ReceiverFields*> receivers;
    // Must be a reference: the pointers kept here point into the look's own list, and those to a
    // copy would dangle after each turn.
    for (const auto& receiver : look.receivers) receivers.push_back(&receiver);
    // Lines come in the order of the receivers, so the first one's return is listed before the
    // second one's loss.
    EXPECT_EQ(receiverChanges(seen, receivers), look.lines);
  }
}

}  // namespace
}  // namespace lintera
