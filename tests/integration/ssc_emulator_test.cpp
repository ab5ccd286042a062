// The emulated EW-DX as another SSC client sees it on the wire: the answers to what it
// asks, and the notifications of its subscriptions, each from its own socket.

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "receptor_sim/emulator_thread.h"

namespace lintera::sim {
namespace {
namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

// Long enough for an answer on loopback; a receiver that stays quiet this long sends none.
constexpr auto quietWindow = 600ms;

// A client with a socket of its own, sending to the receiver and reading what comes back.
class WireClient {
 public:
  // The socket is not bound here: the system gives it a free port at the first send, so each
  // client is a separate endpoint to the receiver. The text is split at its last colon, and the
  // part before it must be a dotted IPv4 address, or make_address_v4 throws.
  explicit WireClient(const std::string& address) : socket_(io_, udp::v4()) {
    auto colon = address.rfind(':');
    receiver_ = {asio::ip::make_address_v4(address.substr(0, colon)),
                 static_cast<unsigned short>(std::stoi(address.substr(colon + 1)))};
  }

  void send(const std::string& datagram) { socket_.send_to(asio::buffer(datagram), receiver_); }

  // The next datagram from the receiver within the time; none when nothing came.
  std::optional<std::string> receive(std::chrono::milliseconds limit = 5000ms) {
    // The handler below writes to these locals by reference, so it must have run before this
    // method returns, also when the time runs out.
    std::optional<std::string> received;
    udp::endpoint sender;
    socket_.async_receive_from(asio::buffer(buffer_), sender, [&](boost::system::error_code error, std::size_t count) {
      // A datagram from any other endpoint still completes the wait, and the caller gets none.
      if (!error && sender == receiver_) received = std::string(buffer_.data(), count);
    });
    // Running out of work leaves the context stopped; without a restart the next run_for would
    // return at once.
    io_.restart();
    io_.run_for(limit);
    // Still not stopped means the time ran out with the read pending. Cancelling it and running
    // again lets the handler finish, as a rule with an error that leaves the result empty.
    if (!io_.stopped()) {
      socket_.cancel();
      io_.restart();
      io_.run();
    }
    return received;
  }

  // Sends the datagram and gives its answer.
  std::optional<std::string> ask(const std::string& datagram) {
    // The answer is taken to be the next datagram, so a notification still unread would be
    // returned in its place: read those first.
    send(datagram);
    return receive();
  }

 private:
  // Declared before the socket, which is built on it and must be destroyed first.
  asio::io_context io_;
  udp::socket socket_;
  udp::endpoint receiver_;
  // Larger than the largest UDP payload, so no datagram is cut.
  std::array<char, 65536> buffer_;
};

class EmulatedSscSubscriptions : public ::testing::Test {
 protected:
  static SimSettings oneReceiver() {
    SimSettings settings;
    settings.receivers.push_back({std::nullopt, Place{0x7F000001, 0, 1}});
    return settings;
  }

  std::string address() const { return emulator.receivers()[0].address; }

  // Declared before the clients, since address() reads it while they are being built.
  EmulatorThread emulator{oneReceiver()};
  WireClient subscriber{address()};
  WireClient other{address()};
};

// The parameters are a whole JSON object, the paths bare members without outer braces:
// {"lifetime":1} and "rx1":{"name":null} give [{"#":{"lifetime":1},"rx1":{"name":null}}] as the
// list.
std::string subscribe(const std::string& parameters, const std::string& paths) {
  return R"({"osc":{"state":{"subscribe":[{"#":)" + parameters + "," + paths + "}]}}}";
}

TEST_F(EmulatedSscSubscriptions, NotifyAtOnceThenOnChangeOnly) {
  // The echo fills in max and min as 0 and puts "device" before "rx1", the reverse of the request.
  EXPECT_EQ(subscriber.ask(subscribe(R"({"lifetime":10})", R"("rx1":{"name":null},"device":{"name":null})")),
            R"({"osc":{"state":{"subscribe":[{"#":{"lifetime":10,"max":0,"min":0},"device":{"name":null},)"
            R"("rx1":{"name":null}}]}}})");
  EXPECT_EQ(subscriber.receive(), R"({"device":{"name":"127.0.0.1"},"rx1":{"name":"Mic 1"}})");
  EXPECT_EQ(subscriber.receive(quietWindow), std::nullopt);

  // Another client changes the name: the subscriber hears of it, once.
  EXPECT_EQ(other.ask(R"({"rx1":{"name":"Solo"}})"), R"({"rx1":{"name":"Solo"}})");
  // One changed value brings all the subscribed paths again, the unchanged device name included.
  EXPECT_EQ(subscriber.receive(), R"({"device":{"name":"127.0.0.1"},"rx1":{"name":"Solo"}})");
  EXPECT_EQ(subscriber.receive(quietWindow), std::nullopt);
  // A change of something it did not name, nothing.
  EXPECT_EQ(other.ask(R"({"rx2":{"name":"Baixo"}})"), R"({"rx2":{"name":"Baixo"}})");
  EXPECT_EQ(subscriber.receive(quietWindow), std::nullopt);
  // The client that made the changes gets its two answers and no notification.
  EXPECT_EQ(other.receive(quietWindow), std::nullopt);
}

TEST_F(EmulatedSscSubscriptions, MaxSendsAgainWithoutAChange) {
  subscriber.send(subscribe(R"({"lifetime":10,"max":200})", R"("m":{"rx1":{"rssi":null,"rsqi":null}})"));
  EXPECT_TRUE(subscriber.receive().has_value());  // the echo
  // Nothing changes between these three, so only max can bring the second and third.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(subscriber.receive(), R"({"m":{"rx1":{"rsqi":100,"rssi":-54.5}}})") << i;
}

TEST_F(EmulatedSscSubscriptions, TheLifetimeEndsWith310) {
  subscriber.send(subscribe(R"({"lifetime":1})", R"("mates":{"tx1":{"battery":{"gauge":null},"warnings":null}})"));
  EXPECT_TRUE(subscriber.receive().has_value());
  EXPECT_EQ(subscriber.receive(), R"({"mates":{"tx1":{"battery":{"gauge":80},"warnings":[]}}})");
  // Reading this relies on the lifetime of 1 ending within the default five seconds of receive.
  // Each subscribed path carries its own 310.
  EXPECT_EQ(subscriber.receive(),
            R"({"osc":{"error":[{"mates":{"tx1":{"battery":{"gauge":[310,{"desc":"subscription terminates"}]},)"
            R"("warnings":[310,{"desc":"subscription terminates"}]}}}]}})");
  other.ask(R"({"rx1":{"name":"Solo"}})");
  EXPECT_EQ(subscriber.receive(quietWindow), std::nullopt);
}

TEST_F(EmulatedSscSubscriptions, ACancelEndsItInSilence) {
  // Shared by the subscription and its cancel, so that both name the same path.
  const std::string paths = R"("rx1":{"frequency":null})";
  subscriber.send(subscribe(R"({"lifetime":10})", paths));
  EXPECT_TRUE(subscriber.receive().has_value());
  EXPECT_EQ(subscriber.receive(), R"({"rx1":{"frequency":473200}})");
  EXPECT_EQ(subscriber.ask(subscribe(R"({"cancel":true})", paths)),
            R"({"osc":{"state":{"subscribe":[{"#":{"cancel":true},"rx1":{"frequency":null}}]}}})");
  // Waiting for the answer puts the change before the quiet window, which would also catch a 310.
  other.ask(R"({"rx1":{"frequency":500000}})");
  EXPECT_EQ(subscriber.receive(quietWindow), std::nullopt);
}

TEST_F(EmulatedSscSubscriptions, AGetIsAnsweredWithExactlyItsPathsOrRefusedWhole) {
  struct Case {
    std::string what;
    std::string datagram;
    std::string answer;
  };
  // In the third case the known version is left out of the error and its value is not sent either.
  const Case cases[] = {
      {"identity", R"({"device":{"identity":{"version":null,"serial":null}}})",
       R"({"device":{"identity":{"serial":"1234567890","version":"3.6.0"}}})"},
      {"transmitter", R"({"mates":{"tx2":{"type":null,"warnings":null}}})",
       R"({"mates":{"tx2":{"type":"SKM","warnings":[]}}})"},
      {"known and unknown paths", R"({"device":{"identity":{"version":null,"colour":null}}})",
       R"({"osc":{"error":[{"device":{"identity":{"colour":[404,{"desc":"not found"}]}}}]}})"},
      {"a set it does not implement", R"({"device":{"name":"Outro"}})",
       R"({"osc":{"error":[{"device":{"name":[501,{"desc":"not implemented"}]}}]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared as text, so the order of the keys counts: serial comes before version though asked
    // for after it.
    EXPECT_EQ(other.ask(c.datagram), c.answer);
  }
}

}  // namespace
}  // namespace lintera::sim
