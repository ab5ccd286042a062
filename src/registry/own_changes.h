#pragma once
// The channels this program is changing: a frequency or a name that the receiver reports while
// a change of ours is on its way, or once it has been confirmed, is ours, not one made on the
// receiver itself.

#include <cstdint>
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
  // A look at every channel begins, and has seen them all: changes that ended before it began are
  // settled. One that ended while it went on may have ended after its channel was looked at, so it
  // waits for the next look.
  void lookBegins() { ++look_; }
  void looked();

 private:
  struct Changing {
    int onTheirWay = 0;
    bool ended = false;
    uint64_t endedInLook = 0;  // the last look begun when it ended
  };
  std::map<std::pair<std::string, int>, Changing> channels_;
  uint64_t look_ = 0;
};

}  // namespace lintera
