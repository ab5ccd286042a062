// Closing the program and starting it again at once: the new copy gets the port as soon as the
// old one has let it go; only a copy that still answers keeps it.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "app/port_claim.h"
#include "http/server.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

const PortClaimTiming quickClaim{.retryFor = 5s, .pause = 10ms, .answerWait = 1s};

tcp::endpoint loopback(int port) { return {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}; }

TEST(PortClaim, APortThatAnswersIsTakenAtOnce) {
  asio::io_context io;
  boost::system::error_code error;
  auto first = openListener(io.get_executor(), loopback(0), error);
  ASSERT_FALSE(error) << error.message();
  auto taken = first.local_endpoint();
  auto claim = claimPort(io, taken, quickClaim, [] { ADD_FAILURE() << "tried again"; });
  EXPECT_TRUE(claim.error);
  EXPECT_EQ(claim.tries, 1);
  EXPECT_FALSE(claim.acceptor.is_open());
}

TEST(PortClaim, APortHeldByNothingThatAnswersIsTriedAgainUntilItIsFree) {
  asio::io_context io;
  // Bound but not listening: the port is in use and nothing answers on it, as while an ended
  // copy's last connections go.
  tcp::acceptor holder(io, tcp::v4());
  holder.bind(loopback(0));
  auto held = holder.local_endpoint();
  int pauses = 0;
  auto claim = claimPort(io, held, quickClaim, [&] {
    if (++pauses == 2) holder.close();
  });
  ASSERT_FALSE(claim.error) << claim.error.message();
  EXPECT_EQ(claim.tries, 3);
  EXPECT_TRUE(claim.acceptor.is_open());
  EXPECT_TRUE(somethingListens(held, 1s));
}

TEST(PortClaim, APortHeldTooLongIsReportedTaken) {
  asio::io_context io;
  tcp::acceptor holder(io, tcp::v4());
  holder.bind(loopback(0));
  auto claim = claimPort(io, holder.local_endpoint(), {.retryFor = 100ms, .pause = 10ms, .answerWait = 1s});
  EXPECT_TRUE(claim.error);
  EXPECT_GT(claim.tries, 1);
}

#ifndef _WIN32
// A browser's connections, kept open between requests.
class KeepAliveClients {
 public:
  KeepAliveClients(int port, int count) {
    for (int i = 0; i < count; ++i) {
      auto& socket = sockets_.emplace_back(io_);
      socket.connect(loopback(port));
      std::string request = "GET /estado.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
      asio::write(socket, asio::buffer(request));
      asio::streambuf answer;
      asio::read_until(socket, answer, "\r\n\r\n");
    }
  }

 private:
  asio::io_context io_;
  std::vector<tcp::socket> sockets_;
};

TEST(Restart, ACopyStartedAtOnceAfterTheEndTakesThePort) {
  TemporaryFolder home;
  int port = freePort();
  auto first = std::make_unique<Running>(std::vector<std::string>{"-port", std::to_string(port)},
                                         environmentFor(home.path()));
  ASSERT_TRUE(eventually([&] { return first->out().find("Registro") != std::string::npos; }, 10s));
  KeepAliveClients clients(port, 4);
  // Also connections that the program closed itself, after an answer with "Connection: close".
  for (int i = 0; i < 4; ++i) ASSERT_EQ(httpRequest(port, "GET", "/api/hello").status, 200);

  first->interrupt();
  ASSERT_TRUE(eventually([&] { return !first->alive(); }, 10s));
  Running second({"-port", std::to_string(port)}, environmentFor(home.path()));
  ASSERT_TRUE(eventually([&] { return second.out().find("Registro") != std::string::npos || !second.alive(); }, 20s));
  EXPECT_EQ(second.out().find("Não foi possível abrir a porta"), std::string::npos) << second.out();
  EXPECT_EQ(httpRequest(port, "GET", "/api/hello").json()["app"], "Quorvex Lintera");
}
#endif

}  // namespace
}  // namespace lintera::testing
