// Which accept errors end serving: only a closed listener's.

#include <gtest/gtest.h>

#include <cerrno>

#include <boost/asio/error.hpp>

#include "http/server.h"

namespace lintera {
namespace {
namespace asio = boost::asio;

// An accept can fail for reasons that pass, such as a shortage of descriptors or a client that
// left early, and the server must then go on accepting. Ending on one of these would leave a
// running program that no longer answers.
TEST(AcceptErrors, OnlyAClosedListenerEndsServing) {
  struct Case {
    std::string what;
    boost::system::error_code error;
    bool listenerOpen;
    bool ends;
  };
  // connection_reset stands here twice: with the listener open serving goes on, with it closed
  // serving ends, so the flag alone can decide. operation_aborted and bad_descriptor end it even
  // while the flag says open.
  const std::vector<Case> cases = {
      {"descriptors of the process run out (EMFILE)", asio::error::no_descriptors, true, false},
      {"descriptors of the system run out (ENFILE)", {ENFILE, boost::system::system_category()}, true, false},
      {"no buffer space", asio::error::no_buffer_space, true, false},
      {"no memory", asio::error::no_memory, true, false},
      {"connection aborted before it was taken", asio::error::connection_aborted, true, false},
      {"connection reset before it was taken", asio::error::connection_reset, true, false},
      {"refused by a firewall rule (EPERM)", {EPERM, boost::system::system_category()}, true, false},
      {"interrupted", asio::error::interrupted, true, false},
      {"network down", asio::error::network_down, true, false},
      {"listener closed", asio::error::operation_aborted, false, true},
      {"listener cancelled", asio::error::operation_aborted, true, true},
      {"listener's descriptor gone", asio::error::bad_descriptor, true, true},
      {"any error once the listener is closed", asio::error::connection_reset, false, true},
  };
  for (const auto& c : cases) {
    // Adds the case's text to a failure message, as the loop runs all cases through one
    // expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(acceptEndsServing(c.error, c.listenerOpen), c.ends);
  }
}

}  // namespace
}  // namespace lintera
