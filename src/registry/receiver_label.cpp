/*
 * Builds the label from left to right, each optional part bringing its own leading space, so an
 * empty model or name leaves no double blank.
 */
#include "registry/receiver_label.h"

#include "core/host_port.h"
#include "core/quoted.h"

namespace lintera {

std::string receiverLabel(const ReceiverFields& receiver) {
  std::string label = receiver.Brand;
  if (!receiver.Model.empty()) label += " " + receiver.Model;
  if (!receiver.Name.empty()) label += " " + quotedForLog(receiver.Name);
  return label + " " + joinHostPort(receiver.Host, receiver.Port);
}

}  // namespace lintera
