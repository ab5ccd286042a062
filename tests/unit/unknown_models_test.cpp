// The record's note of a Shure model that the family table does not know.

#include "app/unknown_models.h"

#include <gtest/gtest.h>

namespace lintera {
namespace {

// Builds a view that counts as identified: name and firmware are filled in, and a case that needs
// less clears a field afterwards.
DeviceView receiver(std::string id, std::string brand, std::string model, std::string protocol = "") {
  DeviceView view;
  view.ID = id;
  view.Host = id.substr(0, id.find(':'));
  view.Port = 2202;
  view.Brand = std::move(brand);
  view.Protocol = std::move(protocol);
  view.Model = std::move(model);
  view.Name = "Palco A";
  view.FW = "2.7.6.0";
  return view;
}

TEST(UnknownModels, EachUnknownShureModelIsNamedOnce) {
  // The end of the expected line, compared letter by letter with what the user is shown; a change
  // of wording has to be made here too.
  const std::string note = ". É lido com os padrões da família que as respostas dele indicam, sem medição contínua.";
  struct Case {
    const char* what;
    DeviceView receiver;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a model the table does not know",
       receiver("10.0.0.5:2202", "Shure", "KX4Q"),
       {"Modelo que o Lintera não conhece: Shure KX4Q \"Palco A\" 10.0.0.5:2202" + note}},
      {"a known model", receiver("10.0.0.6:2202", "Shure", "ULXD4Q"), {}},
      {"no model yet", receiver("10.0.0.7:2202", "Shure", ""), {}},
      {"its identity not told yet",
       [] {
         // Everything matches the first case except the empty firmware, which alone holds the note
         // back.
         auto view = receiver("10.0.0.10:2202", "Shure", "KX4Q");
         view.FW.clear();
         return view;
       }(),
       {}},
      {"another brand's product", receiver("10.0.0.8:2202", "Sennheiser", "EWDX2CHD"), {}},
      {"another protocol's receiver", receiver("10.0.0.9:2202", "Shure", "UR4D", "uhf-r"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The set is the memory between calls: the first call enters what it has said, so the second
    // one, given the same set, returns nothing. Each case starts with its own.
    std::set<std::string> told;
    EXPECT_EQ(unknownModelLines(told, {&c.receiver}), c.lines);
    EXPECT_EQ(unknownModelLines(told, {&c.receiver}), std::vector<std::string>{}) << "said once";
  }
}

}  // namespace
}  // namespace lintera
