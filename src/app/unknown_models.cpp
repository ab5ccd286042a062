/*
 * Reports Shure receivers without a set protocol whose model falls to the unknown family. The
 * caller must pass the same told set each time, since the IDs in it are what keeps a receiver from
 * being named again.
 */
#include "app/unknown_models.h"

#include "protocol/brands.h"
#include "protocol/shure/family.h"
#include "registry/receiver_label.h"

namespace lintera {

std::vector<std::string> unknownModelLines(std::set<std::string>& told,
                                           const std::vector<const ReceiverFields*>& receivers) {
  std::vector<std::string> lines;
  for (const ReceiverFields* each : receivers) {
    const ReceiverFields& receiver = *each;
    bool shureCommandStrings = receiver.Brand == brands::shure.name && receiver.Protocol.empty();
    // Named once it has told who it is: its firmware is answered after its name.
    if (!shureCommandStrings || receiver.Model.empty() || receiver.FW.empty()) continue;
    // Families are compared by address, not by content. The insert comes last, so a receiver with
    // a known model does not use up its one line.
    if (&shure::familyOf(receiver.Model) != &shure::unknownFamily() || !told.insert(receiver.ID).second) continue;
    lines.push_back("Modelo que o Lintera não conhece: " + receiverLabel(receiver) +
                    ". É lido com os padrões da família que as respostas dele indicam, sem medição contínua.");
  }
  return lines;
}

}  // namespace lintera
