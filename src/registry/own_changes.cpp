/*
 * Keeps, for each channel, how many changes are on their way and whether one ended lately; an
 * entry lives only while either holds.
 */
#include "registry/own_changes.h"

#include <iterator>

namespace lintera {

void OwnChanges::begin(const std::string& id, int ch) { ++channels_[{id, ch}].onTheirWay; }

void OwnChanges::end(const std::string& id, int ch) {
  auto& changing = channels_[{id, ch}];
  if (changing.onTheirWay > 0) --changing.onTheirWay;
  changing.ended = true;
  changing.endedInLook = look_;
}

bool OwnChanges::ours(const std::string& id, int ch) const {
  auto found = channels_.find({id, ch});
  return found != channels_.end() && (found->second.onTheirWay > 0 || found->second.ended);
}

void OwnChanges::looked() {
  for (auto it = channels_.begin(); it != channels_.end();) {
    Changing& changing = it->second;
    // A change that ended during look 4 stays ours when look 4 finishes, and is settled when look
    // 5 does.
    if (changing.ended && changing.endedInLook < look_) changing.ended = false;
    it = changing.onTheirWay == 0 && !changing.ended ? channels_.erase(it) : std::next(it);
  }
}

}  // namespace lintera
