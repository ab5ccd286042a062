// The program's port is its own: a second copy must get the port error instead of
// sharing the port (Windows lets a socket with SO_REUSEADDR take a listened-on port).

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "http/server.h"

namespace lintera {
namespace {
namespace asio = boost::asio;
using asio::ip::tcp;

class ExclusivePort : public ::testing::Test {
 protected:
  void SetUp() override {
    boost::system::error_code error;
    first = openListener(io.get_executor(), {asio::ip::make_address_v4("127.0.0.1"), 0}, error);
    ASSERT_FALSE(error) << error.message();
    taken = first.local_endpoint();
  }

  asio::io_context io;
  tcp::acceptor first{io};
  tcp::endpoint taken;
};

TEST_F(ExclusivePort, ASecondListenerFails) {
  boost::system::error_code error;
  auto second = openListener(io.get_executor(), taken, error);
  EXPECT_EQ(error, asio::error::address_in_use) << error.message();
  EXPECT_FALSE(second.is_open());
}

TEST_F(ExclusivePort, AddressReuseDoesNotTakeThePort) {
  tcp::acceptor other(io, tcp::v4());
  other.set_option(tcp::acceptor::reuse_address(true));
  boost::system::error_code error;
  other.bind(taken, error);
  EXPECT_TRUE(error) << "a socket with address reuse bound the listened-on port";
}

}  // namespace
}  // namespace lintera
