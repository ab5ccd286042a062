#pragma once
// The record's view of the channels: every second each receiver's channels are compared with
// what was seen before, whatever driver fills them, and what happened goes to the console and
// the record.

#include <boost/asio/awaitable.hpp>

#include "core/duration.h"

namespace lintera {

class ChannelJournal;
class Log;
class Registry;

// Looks at the registry every period, for as long as the loop runs.
boost::asio::awaitable<void> watchChannels(Registry& registry, ChannelJournal& journal, const Log& log,
                                           Duration period);

}  // namespace lintera
