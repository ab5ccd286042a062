#pragma once
// The channels this program is changing: a frequency or a name that the receiver reports while
// a change of ours is on its way, or once it has been confirmed, is ours, not one made on the
// receiver itself.

#include <map>
#include <string>
#include <utility>

namespace lintera {

class OwnChanges {
 public:
  // A change of the channel is sent; every begin has its end, whatever the outcome.
  void begin(const std::string& id, int ch);
  void end(const std::string& id, int ch);
  // Whether a value seen now may be this program's own: a change is on its way, or one ended
  // since the last look (its confirmed value is in the record before the look sees it).
  bool ours(const std::string& id, int ch) const;
  // A look has seen every channel: changes that ended before it are settled.
  void looked();

 private:
  struct Changing {
    int onTheirWay = 0;
    bool endedSinceLook = false;
  };
  std::map<std::pair<std::string, int>, Changing> channels_;
};

}  // namespace lintera
