// The emulated receivers on loopback, as a client on the wire sees them: meter
// rates, changes reported to every connection, and each fault switch.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "protocol/shure/framing.h"
#include "receptor_sim/emulator.h"
#include "receptor_sim/emulator_thread.h"
#include "receptor_sim/noise.h"

namespace lintera::sim {
namespace {
namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using namespace std::chrono_literals;

// Both clients read without blocking and sleep this long whenever nothing is there, which keeps
// the waiting loops from using up a processor.
constexpr auto pollPause = 5ms;
// Long enough for an answer on loopback; a receiver that stays quiet this long gives none.
constexpr auto quietWindow = 400ms;

// Splits at the last colon. The port has to be a decimal number, since std::stoi throws on
// anything that does not start with one.
std::pair<std::string, uint16_t> hostAndPort(const std::string& address) {
  auto colon = address.rfind(':');
  return {address.substr(0, colon), static_cast<uint16_t>(std::stoi(address.substr(colon + 1)))};
}

// One receiver on 127.0.0.1, on a free port.
SimSettings oneReceiver(std::optional<ShureFamily> shure) {
  // 0x7F000001 is the loopback address as a number, and port 0 asks the system for a free port, so
  // the real address has to be read from the running emulator. Without a Shure family the receiver
  // is a Sennheiser EW-DX.
  SimSettings settings;
  settings.receivers.push_back({shure, Place{0x7F000001, 0, 1}});
  return settings;
}

// The frames in a received byte stream, trimmed, without their "<" and ">".
std::vector<std::string> framesOf(const std::string& bytes) {
  // Bytes go through the program's own frame scanner one at a time. Noise between frames yields no
  // frame, and one still unfinished at the end is left out because the scanner goes away with the
  // call.
  std::vector<std::string> frames;
  shure::FrameScanner scanner;
  for (char byte : bytes)
    if (scanner.feed(byte) == shure::FrameStep::frame) frames.push_back(scanner.takeFrame());
  return frames;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after the last match, so overlapping matches count as well:
  // "aa" is found twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A TCP client driven by the test's own thread. Everything received is kept from the connection on
// and nothing is taken out, so a wait for some text succeeds at once if that text came earlier.
// Tests that care about new data take the size first or use receiveFor().
class ShureClient {
 public:
  explicit ShureClient(const std::string& address) : socket_(io_) {
    auto [host, port] = hostAndPort(address);
    endpoint_ = {asio::ip::make_address_v4(host), port};
  }

  // The error is returned and not thrown, because being refused is the expected result in some
  // tests. The socket is switched to non-blocking only after the connection is made, so that
  // connecting itself still waits for its outcome.
  boost::system::error_code connect() {
    boost::system::error_code error;
    socket_.connect(endpoint_, error);
    if (!error) socket_.non_blocking(true);
    return error;
  }

  // Connected, and taken in by the receiver: it has answered a first query.
  void establish() {
    // A fatal assertion only leaves this method, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_FALSE(connect());
    send("< GET FW_VER >");
    // The system can complete a connection before the program behind the port has accepted it. An
    // answer proves that the receiver itself has this client among its connections.
    ASSERT_TRUE(receiveUntilContains("< REP FW_VER {"));
  }

  // Writes the whole text or throws. Several commands in one call go into the stream back to back.
  void send(const std::string& text) { asio::write(socket_, asio::buffer(text)); }

  // Receives until the condition holds on everything received so far, the peer closes, or the limit passes.
  bool receiveUntil(const std::function<bool(const std::string&)>& condition,
                    std::chrono::milliseconds limit = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the closed flag and the deadline, so bytes that came just
    // before the peer closed still count, and a condition that already holds needs no reading at
    // all.
    while (!condition(received_)) {
      if (closed_ || std::chrono::steady_clock::now() > deadline) return false;
      receiveWhatIsThere();
    }
    return true;
  }

  // Everything received within the time.
  std::string receiveFor(std::chrono::milliseconds time) {
    // The condition given never holds, so the wait ends by time or by the peer closing. Only what
    // was added after this point is returned, including bytes that had been waiting unread in the
    // socket.
    std::size_t before = received_.size();
    receiveUntil([](const std::string&) { return false; }, time);
    return received_.substr(before);
  }

  bool receiveUntilClosed(std::chrono::milliseconds limit) {
    // Whatever arrives meanwhile is still kept. Once the peer has closed, later calls return true
    // at once.
    receiveUntil([](const std::string&) { return false; }, limit);
    return closed_;
  }

  bool receiveUntilContains(const std::string& part) {
    return receiveUntil([&](const std::string& all) { return all.find(part) != std::string::npos; });
  }

  const std::string& received() const { return received_; }

 private:
  void receiveWhatIsThere() {
    char data[4096];
    boost::system::error_code error;
    // Takes what is there, up to 4096 bytes. Longer data is collected by the next rounds of the
    // loop in receiveUntil().
    std::size_t count = socket_.read_some(asio::buffer(data), error);
    if (error == asio::error::would_block) {
      std::this_thread::sleep_for(pollPause);
      return;
    }
    // Any error other than "nothing there yet" counts as closed, be it an orderly end or a reset.
    // The count is then 0, so the append below adds nothing.
    if (error) closed_ = true;
    received_.append(data, count);
  }

  // Declared before the socket, which is constructed from it and has to be destroyed first. It is
  // never run, since all calls here are synchronous.
  asio::io_context io_;
  tcp::socket socket_;
  tcp::endpoint endpoint_;
  std::string received_;
  bool closed_ = false;
};

class SscClient {
 public:
  explicit SscClient(const std::string& address) : socket_(io_) {
    auto [host, port] = hostAndPort(address);
    // Connecting a UDP socket sends nothing. It fixes the peer, so send() needs no address and
    // datagrams from elsewhere are not received. It therefore succeeds even while the emulated
    // port is closed.
    socket_.connect({asio::ip::make_address_v4(host), port});
    socket_.non_blocking(true);
  }

  void send(const std::string& datagram) { socket_.send(asio::buffer(datagram)); }

  // The next datagram within the time; none when nothing or an error came.
  std::optional<std::string> receive(std::chrono::milliseconds limit = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // Larger than any UDP datagram can be, so none is cut short.
      char data[65536];
      boost::system::error_code error;
      std::size_t count = socket_.receive(asio::buffer(data), 0, error);
      if (!error) return std::string(data, count);
      // An error such as "port unreachable" ends the wait early and looks to the caller the same
      // as no answer. Tests with a closed port rely on that, as systems differ in whether they
      // report it.
      if (error != asio::error::would_block) return std::nullopt;
      std::this_thread::sleep_for(pollPause);
    }
    return std::nullopt;
  }

 private:
  asio::io_context io_;
  udp::socket socket_;
};

// A null asks for the value, and the answer is the same object with the value filled in. The tests
// compare the text byte by byte, so the order of keys and the lack of spaces matter.
const std::string identityQuery = R"({"device":{"identity":{"product":null}}})";
const std::string identityReply = R"({"device":{"identity":{"product":"EWDX2CHD"}}})";

TEST(EmulatedShureOnTheWire, MeterFramesComeAtTheRateEachChannelAskedFor) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxd));
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_FALSE(client.connect());
  // The rate is a period in milliseconds: channel 1 reports ten times a second and channel 2 once
  // in five seconds. Five frames of channel 1 take about half a second, long before the first of
  // channel 2 is due.
  client.send("< SET 1 METER_RATE 00100 >< SET 2 METER_RATE 05000 >");
  ASSERT_TRUE(client.receiveUntil([](const std::string& all) { return occurrences(all, "< SAMPLE 1 ALL ") >= 5; }));
  EXPECT_EQ(occurrences(client.received(), "< SAMPLE 2 ALL "), 0u) << "channel 2 asked for one every 5 s";
  EXPECT_EQ(occurrences(client.received(), "< REP 1 METER_RATE 00100 >"), 1u);

  client.send("< SET 1 METER_RATE 00000 >");
  ASSERT_TRUE(client.receiveUntilContains("< REP 1 METER_RATE 00000 >"));
  // Cut at the confirmation, so frames sent before the stop are not counted. The quiet window then
  // covers four periods of 100 ms in which a frame would have come.
  std::string afterStop = client.received().substr(client.received().find("< REP 1 METER_RATE 00000 >"));
  afterStop += client.receiveFor(quietWindow);
  EXPECT_EQ(occurrences(afterStop, "< SAMPLE 1 ALL "), 0u) << afterStop;
}

TEST(EmulatedShureOnTheWire, AChangeIsReportedToEveryConnectionAndAQueryOnlyToItsSender) {
  EmulatorThread emulator(oneReceiver(ShureFamily::ulxd));
  ShureClient changing(emulator.receivers()[0].address);
  ShureClient watching(emulator.receivers()[0].address);
  // Both clients have to be taken in before the change is made, or the watching one could miss the
  // report.
  for (ShureClient* client : {&changing, &watching}) ASSERT_NO_FATAL_FAILURE(client->establish());

  changing.send("< SET 2 FREQUENCY 480000 >");
  const std::string report = "< REP 2 FREQUENCY 480000 >";  // ULX-D: 6 digits
  EXPECT_TRUE(changing.receiveUntilContains(report));
  EXPECT_TRUE(watching.receiveUntilContains(report));

  watching.send("< GET 2 FREQUENCY >");
  // One report came from the other client's change and the second answers its own query.
  EXPECT_TRUE(watching.receiveUntil([&](const std::string& all) { return occurrences(all, report) == 2; }));
  // Gives a wrongly shared answer time to arrive before the count is taken. The changing client
  // must still have just the report of its own change.
  changing.receiveFor(quietWindow);
  EXPECT_EQ(occurrences(changing.received(), report), 1u);
}

TEST(EmulatedShureOnTheWire, SilentTakesCommandsInAndAnswersNothing) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxd));
  emulator.setFaults(0, {.silent = true});
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_FALSE(client.connect());
  // The name is sent while the receiver is silent and asked for afterwards, which shows that
  // silence holds back the answers but not the effect of a command.
  client.send("< SET 1 CHAN_NAME {Quieto} >< GET MODEL >");
  EXPECT_EQ(client.receiveFor(quietWindow), "");

  // A default set of faults replaces the former one, so this switches every fault off.
  emulator.setFaults(0, {});
  client.send("< GET 1 CHAN_NAME >");
  // The space after the name belongs to the padding that the receiver adds.
  EXPECT_TRUE(client.receiveUntilContains("< REP 1 CHAN_NAME {Quieto "));
}

TEST(EmulatedShureOnTheWire, RefuseTurnsConnectionsAwayUntilSwitchedOff) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxd));
  ShureClient before(emulator.receivers()[0].address);
  // Established before the switch, so that the test can show that refusing concerns new
  // connections and leaves this one working.
  ASSERT_NO_FATAL_FAILURE(before.establish());
  emulator.setFaults(0, {.refuse = true});

  ShureClient refused(emulator.receivers()[0].address);
  EXPECT_EQ(refused.connect(), asio::error::connection_refused);
  // A connection made before stays.
  before.send("< GET FW_VER >");
  EXPECT_TRUE(before.receiveUntilContains("< REP FW_VER {2.4.10.0} >"));

  emulator.setFaults(0, {});
  // A new client for each attempt, on the same address: the receiver has to come back on the port
  // it had before.
  ShureClient after(emulator.receivers()[0].address);
  ASSERT_NO_FATAL_FAILURE(after.establish());
}

TEST(EmulatedShureOnTheWire, DropClosesEveryConnectionAgainAndAgain) {
  EmulatorThread emulator(oneReceiver(ShureFamily::axient));
  emulator.setFaults(0, {.dropEvery = 1s});
  // The second round shows that dropping repeats and that the receiver takes new connections in
  // between. Each client gets an answer first, so the end of the connection is not mistaken for a
  // refusal.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ShureClient client(emulator.receivers()[0].address);
    ASSERT_FALSE(client.connect());
    client.send("< GET MODEL >");
    EXPECT_TRUE(client.receiveUntilContains("< REP MODEL {AD4D"));
    EXPECT_TRUE(client.receiveUntilClosed(5s));
  }
}

TEST(EmulatedShureOnTheWire, DelayHoldsEveryAnswerBack) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxd));
  emulator.setFaults(0, {.delay = 800ms});
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_FALSE(client.connect());
  client.send("< GET RF_BAND >< GET FW_VER >");
  // Well below the 800 ms of delay, so any byte here means an answer came too early.
  EXPECT_EQ(client.receiveFor(200ms), "");
  EXPECT_TRUE(client.receiveUntilContains("< REP FW_VER {2.4.10.0} >"));
  // Both commands were sent in one write. The delay must neither swap nor double the answers.
  EXPECT_EQ(framesOf(client.received()), (std::vector<std::string>{"REP RF_BAND {G58}", "REP FW_VER {2.4.10.0}"}));
}

TEST(EmulatedShureOnTheWire, GarbageComesBetweenFramesThatStayWhole) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxd));
  emulator.setFaults(0, {.garbage = true});
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_FALSE(client.connect());
  client.send("< GET RF_BAND >");
  // The second query waits for the first answer, which keeps the stream below predictable: noise,
  // answer, noise, answer.
  ASSERT_TRUE(client.receiveUntilContains("< REP RF_BAND {G58} >"));
  client.send("< GET FW_VER >");
  ASSERT_TRUE(client.receiveUntilContains("< REP FW_VER {2.4.10.0} >"));

  // Compares every byte, so noise inside a frame or a missing piece of it would fail. The frame
  // check below shows that the scanner gets past the noise.
  EXPECT_EQ(client.received(),
            std::string(noise) + "< REP RF_BAND {G58} >" + std::string(noise) + "< REP FW_VER {2.4.10.0} >");
  EXPECT_EQ(framesOf(client.received()), (std::vector<std::string>{"REP RF_BAND {G58}", "REP FW_VER {2.4.10.0}"}));
}

TEST(EmulatedShureOnTheWire, ProcessingTakesOneCommandAfterTheOtherAndAnswersInOrder) {
  EmulatorThread emulator(oneReceiver(ShureFamily::ulxd));
  emulator.setFaults(0, {.processing = 150ms});
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_FALSE(client.connect());
  // ULX-D does not know the first and third command and refuses them. At 150 ms each the four take
  // about 600 ms, so nothing may come within the first 100.
  client.send("< GET 1 TX_BATT_BARS >< GET 1 BATT_BARS >< GET RF_BAND >< GET FW_VER >");
  EXPECT_EQ(client.receiveFor(100ms), "") << "the first command is still being processed";
  EXPECT_TRUE(client.receiveUntilContains("< REP FW_VER {"));
  // A refusal does not name the command it belongs to. Only its place among the answers tells,
  // which is why the order is compared as a whole.
  EXPECT_EQ(framesOf(client.received()),
            (std::vector<std::string>{"REP ERR", "REP 1 BATT_BARS 005", "REP ERR", "REP FW_VER {2.7.6.0}"}));
  // The server's own count has to agree with the two refusals seen on the wire.
  EXPECT_EQ(emulator.withShure(0, [](ShureServer& server) { return server.refusalsSent(); }), 2);
}

TEST(EmulatedShureOnTheWire, StallHoldsUpEveryTwentiethCommandAndWhatFollowsIt) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxd));
  emulator.setFaults(0, {.stall = 800ms});
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_FALSE(client.connect());
  std::string nineteen;
  // Nineteen commands pass without a stall, which makes the band query the twentieth and the
  // channel name the one held up behind it.
  for (int i = 0; i < 19; ++i) nineteen += "< GET FW_VER >";
  client.send(nineteen + "< GET RF_BAND >< GET 1 CHAN_NAME >");
  ASSERT_TRUE(client.receiveUntil([](const std::string& all) { return occurrences(all, "REP FW_VER") == 19; }));
  // 200 ms is a quarter of the stall, so the twentieth answer cannot be due yet. Had the last
  // command overtaken it, its answer would show here.
  EXPECT_EQ(client.receiveFor(200ms), "") << "the twentieth command is still being processed";
  EXPECT_TRUE(client.receiveUntilContains("CHAN_NAME"));
  auto frames = framesOf(client.received());
  ASSERT_EQ(frames.size(), 21u);
  // Index 19 is the twentieth answer, the one that was stalled.
  EXPECT_EQ(frames[19], "REP RF_BAND {G58}");
  EXPECT_TRUE(frames[20].starts_with("REP 1 CHAN_NAME")) << "answers keep the order of the commands";
}

TEST(EmulatedShureOnTheWire, ChangesOfItsOwnReachEveryConnectionUnasked) {
  SimSettings settings = oneReceiver(ShureFamily::slxd);
  // Short, so that the receiver goes through its changes within the limit of each wait.
  settings.pushInterval = 20ms;
  EmulatorThread emulator(settings);
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_NO_FATAL_FAILURE(client.establish());
  // After the first query the client sends nothing more, so these reports can only be the
  // receiver's own: mute pressed, transmitter gone with the battery unknown, transmitter back.
  // Each search covers everything received, so the order among them is not checked.
  EXPECT_TRUE(client.receiveUntilContains("< REP 1 TX_MUTE_BUTTON_STATUS PRESSED >"));
  EXPECT_TRUE(client.receiveUntilContains("< REP 1 TX_MODEL UNKNOWN >< REP 1 TX_BATT_BARS 255 >"));
  EXPECT_TRUE(client.receiveUntilContains("< REP 1 TX_MODEL SLXD2 >"));
}

TEST(EmulatedShureOnTheWire, ConnectionsBeyondItsSlotsAreLetGo) {
  SimSettings settings = oneReceiver(ShureFamily::ulxd);
  settings.slots = 1;
  EmulatorThread emulator(settings);
  ShureClient first(emulator.receivers()[0].address);
  // The only slot has to be taken for certain before the second client comes, hence the answered
  // query.
  ASSERT_NO_FATAL_FAILURE(first.establish());
  ShureClient second(emulator.receivers()[0].address);
  // The connection itself succeeds. Being over the limit shows as the receiver closing it
  // afterwards, not as a refusal.
  ASSERT_FALSE(second.connect());
  EXPECT_TRUE(second.receiveUntilClosed(5000ms));
}

TEST(EmulatedSscOnTheWire, SilentAnswersNothingUntilSwitchedOff) {
  EmulatorThread emulator(oneReceiver(std::nullopt));
  emulator.setFaults(0, {.silent = true});
  SscClient client(emulator.receivers()[0].address);
  client.send(identityQuery);
  // The same query is answered at once after the switch, so the missing answer here comes from the
  // fault and not from the query.
  EXPECT_EQ(client.receive(quietWindow), std::nullopt);

  emulator.setFaults(0, {});
  client.send(identityQuery);
  EXPECT_EQ(client.receive(), identityReply);
}

TEST(EmulatedSscOnTheWire, RefuseClosesThePortUntilSwitchedOff) {
  EmulatorThread emulator(oneReceiver(std::nullopt));
  emulator.setFaults(0, {.refuse = true});
  SscClient client(emulator.receivers()[0].address);
  client.send(identityQuery);
  EXPECT_EQ(client.receive(quietWindow), std::nullopt);
  // Nothing holds the port, so senders get "port unreachable" (how that shows differs between systems).
  {
    auto [host, port] = hostAndPort(emulator.receivers()[0].address);
    asio::io_context io;
    // Binding the same address and port works only if no other socket holds it, which shows that
    // the receiver has closed its own. The enclosing block closes this one again, before the
    // receiver has to take the port back.
    udp::socket taker(io, udp::v4());
    boost::system::error_code error;
    taker.bind({asio::ip::make_address_v4(host), port}, error);
    EXPECT_FALSE(error) << error.message();
  }

  emulator.setFaults(0, {});
  // The same client is used again, still tied to the old port, so an answer also proves that the
  // receiver returned to that port.
  client.send(identityQuery);
  EXPECT_EQ(client.receive(), identityReply);
}

TEST(EmulatedSscOnTheWire, DelayHoldsEveryAnswerBack) {
  EmulatorThread emulator(oneReceiver(std::nullopt));
  emulator.setFaults(0, {.delay = 800ms});
  SscClient client(emulator.receivers()[0].address);
  client.send(identityQuery);
  EXPECT_EQ(client.receive(200ms), std::nullopt);
  // No new query is sent: this is the answer to the first one, still on its way when the 200 ms
  // ran out.
  EXPECT_EQ(client.receive(), identityReply);
}

TEST(EmulatedSscOnTheWire, GarbageComesAsADatagramBeforeEveryAnswer) {
  EmulatorThread emulator(oneReceiver(std::nullopt));
  emulator.setFaults(0, {.garbage = true});
  SscClient client(emulator.receivers()[0].address);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    client.send(identityQuery);
    // Noise comes as a datagram of its own and leaves the answer's datagram untouched. The second
    // round shows that it precedes each answer and not just the first.
    EXPECT_EQ(client.receive(), std::string(noise));
    EXPECT_EQ(client.receive(), identityReply);
  }
}

TEST(EmulatorFromTheCommandLine, RunsEachReceiverWithItsChannelsAndFaults) {
  // A ULX-D with 3 channels is a ULXD4Q, which has 4.
  auto commandLine = parseCommandLine(
      {"--shure", "ulxd@127.0.0.1:0", "--ewdx", "127.0.0.1:0", "--channels", "3", "--fault", "garbage@127.0.0.1"});
  ASSERT_EQ(commandLine.outcome, CommandLine::Outcome::run) << commandLine.complaint;
  EmulatorThread emulator(commandLine.settings);
  // Receivers are listed in the order of the command line, so index 0 is the Shure and 1 the
  // Sennheiser.
  ASSERT_EQ(emulator.receivers().size(), 2u);
  EXPECT_EQ(emulator.receivers()[0].brand, "Shure");
  EXPECT_EQ(emulator.receivers()[0].model, "ULXD4Q");
  EXPECT_EQ(emulator.receivers()[1].brand, "Sennheiser");
  EXPECT_EQ(emulator.receivers()[1].model, "EWDX4CHD");

  ShureClient shure(emulator.receivers()[0].address);
  ASSERT_FALSE(shure.connect());
  // Channel 0 asks for all channels at once. The four answers to this one command come with noise
  // just once, ahead of them.
  shure.send("< GET 0 CHAN_NAME >");
  ASSERT_TRUE(shure.receiveUntilContains("< REP 4 CHAN_NAME "));
  EXPECT_EQ(occurrences(shure.received(), std::string(noise)), 1u);
  EXPECT_EQ(framesOf(shure.received()).size(), 4u);

  SscClient ssc(emulator.receivers()[1].address);
  // A question to the third channel shows that the four-channel model really has it.
  ssc.send(R"({"rx3":{"name":null}})");
  EXPECT_EQ(ssc.receive(), std::string(noise));
  EXPECT_EQ(ssc.receive(), R"({"rx3":{"name":"Mic 3"}})");
}

TEST(EmulatedShureOnTheWire, SlxdPlusRefusesTheFullQueryAndMeterFramesFollowUnasked) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxdPlus));
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_FALSE(client.connect());
  client.send("< GET 0 ALL >");
  // No rate was asked for, yet both channels send meter frames on this model.
  ASSERT_TRUE(client.receiveUntil([](const std::string& all) {
    return occurrences(all, "< SAMPLE 1 ALL ") >= 1 && occurrences(all, "< SAMPLE 2 ALL ") >= 1;
  }));
  auto frames = framesOf(client.received());
  // The refusal has to come before the first meter frame, and the count below shows that no other
  // report was sent.
  EXPECT_EQ(frames.front(), "REP ERR");
  EXPECT_EQ(occurrences(client.received(), "< REP "), 1u) << client.received();
}

TEST(EmulatedShureOnTheWire, ATransmitterSwitchedOffReadsUnknownUntilItIsBack) {
  EmulatorThread emulator(oneReceiver(ShureFamily::ulxd));
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_NO_FATAL_FAILURE(client.establish());
  auto switchTransmitter = [&](bool off) {
    // Changes the emulated receiver directly, as someone switching the transmitter off would,
    // without a command on the wire.
    emulator.withShure(0, [&](ShureServer& server) { server.receiver().channels.at(1).transmitterOff = off; });
  };
  // What a client sees of channel 1 from the next meter frame on: the frame and the battery.
  auto seen = [&] {
    // Everything received stays in the buffer, so this offset separates the answers of this call
    // from those of the call before.
    std::size_t from = client.received().size();
    client.send("< SET 1 METER_RATE 00100 >< GET 1 BATT_BARS >< GET 1 BATT_RUN_TIME >< GET 1 TX_TYPE >");
    EXPECT_TRUE(client.receiveUntil([&](const std::string& all) {
      return occurrences(all.substr(from), "< SAMPLE 1 ALL ") >= 1 && occurrences(all.substr(from), "TX_TYPE") >= 1;
    }));
    // Stops the meter frames again, so that they do not run on into the next call.
    client.send("< SET 1 METER_RATE 00000 >");
    EXPECT_TRUE(client.receiveUntilContains("< REP 1 METER_RATE 00000 >"));
    std::vector<std::string> frames;
    // The number of meter frames depends on timing. Leaving out the rate confirmations and any
    // frame equal to the one before makes the list repeatable: three equal SAMPLE frames in a row
    // become one.
    for (const auto& frame : framesOf(client.received().substr(from)))
      if (!frame.starts_with("REP 1 METER_RATE") && (frames.empty() || frame != frames.back())) frames.push_back(frame);
    return frames;
  };
  switchTransmitter(true);
  // A missing transmitter reads as the highest value of the field, 255 for the bars and 65535 for
  // the run time, and the meter frame falls to zero. The same fields get real values once it is
  // back.
  EXPECT_EQ(seen(), (std::vector<std::string>{"REP 1 BATT_BARS 255", "REP 1 BATT_RUN_TIME 65535", "REP 1 TX_TYPE UNKN",
                                              "SAMPLE 1 ALL XX 000 000"}));
  switchTransmitter(false);
  EXPECT_EQ(seen(), (std::vector<std::string>{"REP 1 BATT_BARS 005", "REP 1 BATT_RUN_TIME 00285", "REP 1 TX_TYPE ULXD2",
                                              "SAMPLE 1 ALL AX 080 029"}));
}

TEST(EmulatedShureOnTheWire, ATransmitterPairedIntoAnEmptySlxdPlusChannelIsReportedAndItsNameComesWhenAsked) {
  EmulatorThread emulator(oneReceiver(ShureFamily::slxdPlus));
  // An empty model takes the transmitter out of channel 2, before the client connects, so the
  // client sees the channel empty from the start.
  emulator.withShure(0, [](ShureServer& server) { server.pairTransmitter(2, ""); });
  ShureClient client(emulator.receivers()[0].address);
  ASSERT_NO_FATAL_FAILURE(client.establish());
  client.send("< GET 2 ALL >< GET 2 CHAN_NAME >< GET FW_VER >");
  // The first FW_VER answer belongs to establish(). The second one follows the other two queries,
  // so once it is there their answers are complete.
  ASSERT_TRUE(client.receiveUntil([](const std::string& all) { return occurrences(all, "< REP FW_VER ") == 2; }));
  std::string empty = client.received().substr(client.received().find("< REP 2 "));
  EXPECT_EQ(occurrences(empty, "CHAN_NAME"), 0u) << empty;
  EXPECT_EQ(occurrences(empty, "FREQUENCY"), 0u) << empty;
  EXPECT_EQ(occurrences(empty, "< REP 2 TX_MODEL UNKNOWN >< REP 2 TX_BATT_BARS 255 >< REP 2 TX_BATT_MINS 65535 >"), 1u)
      << empty;
  // The full query on the channel is answered without name and frequency. Asking for the name by
  // itself is what gives the one refusal.
  EXPECT_EQ(occurrences(empty, "< REP ERR >"), 1u) << "the name of an empty channel";

  emulator.withShure(0, [](ShureServer& server) { server.pairTransmitter(2, "SLXD2+"); });
  ASSERT_TRUE(client.receiveUntilContains("< REP 2 LINK_STATUS 1 online >"));
  ASSERT_TRUE(client.receiveUntilContains("< REP 2 TX_MODEL SLXD2+ >"));
  // Covers everything received since the connection, so the name was sent neither while the
  // channel was empty nor with the pairing.
  EXPECT_EQ(occurrences(client.received(), "< REP 2 CHAN_NAME "), 0u) << "not pushed with the pairing";
  client.send("< GET 2 CHAN_NAME >< GET 2 FREQUENCY >");
  EXPECT_TRUE(client.receiveUntilContains("< REP 2 CHAN_NAME {Mic 2"));
  // SLX-D+ writes the frequency with seven digits, so 474.125 MHz is 0474125, while ULX-D uses
  // six.
  EXPECT_TRUE(client.receiveUntilContains("< REP 2 FREQUENCY 0474125 >"));
}

TEST(EmulatorFromTheCommandLine, ControllerAccessOffRefusesOnSlxdAndIsSilentOnSlxdPlus) {
  auto commandLine = parseCommandLine(
      {"--shure", "slxd@127.0.0.1:0", "--shure", "slxd+@127.0.0.1:0", "--fault", "control-off@127.0.0.1"});
  ASSERT_EQ(commandLine.outcome, CommandLine::Outcome::run) << commandLine.complaint;
  EmulatorThread emulator(commandLine.settings);
  ShureClient slxd(emulator.receivers()[0].address);
  EXPECT_EQ(slxd.connect(), asio::error::connection_refused);
  ShureClient slxdPlus(emulator.receivers()[1].address);
  ASSERT_FALSE(slxdPlus.connect());
  // Even a meter rate brings nothing: the connection is open but no answer and no frame comes.
  slxdPlus.send("< GET MODEL >< GET 1 ALL >< SET 1 METER_RATE 00100 >");
  EXPECT_EQ(slxdPlus.receiveFor(quietWindow), "");
}

TEST(EmulatorFromTheCommandLine, ConferencingGearAndOlderUlxdFirmwareAnswerAsTheyDo) {
  auto commandLine = parseCommandLine({"--shure", "mxa@127.0.0.1:0", "--shure", "ulxd-old@127.0.0.1:0"});
  ASSERT_EQ(commandLine.outcome, CommandLine::Outcome::run) << commandLine.complaint;
  EmulatorThread emulator(commandLine.settings);
  EXPECT_EQ(emulator.receivers()[0].model, "MXA910");
  ShureClient conferencing(emulator.receivers()[0].address);
  ASSERT_FALSE(conferencing.connect());
  // The firmware query goes last because it is known to be answered. Once its answer is there, the
  // refusals before it are complete.
  conferencing.send("< GET MODEL >< GET 1 ALL >< GET 0 ALL >< GET FW_VER >");
  ASSERT_TRUE(conferencing.receiveUntilContains("< REP FW_VER "));
  EXPECT_EQ(framesOf(conferencing.received()),
            (std::vector<std::string>{"REP MODEL {MXA910" + std::string(26, ' ') + "}", "REP ERR", "REP ERR",
                                      "REP FW_VER {4.6.12.0}"}));

  ShureClient olderUlxd(emulator.receivers()[1].address);
  ASSERT_FALSE(olderUlxd.connect());
  olderUlxd.send("< GET MODEL >< GET 2 TX_TYPE >");
  ASSERT_TRUE(olderUlxd.receiveUntilContains("< REP 2 TX_TYPE "));
  // The older firmware refuses the model query yet answers for the transmitter, so a client has to
  // recognise such a receiver without its model.
  EXPECT_EQ(framesOf(olderUlxd.received()), (std::vector<std::string>{"REP ERR", "REP 2 TX_TYPE ULXD2"}));
}

TEST(EmulatorFromTheCommandLine, AModelHasItsOwnChannelsAndTheLineSaysSo) {
  auto commandLine = parseCommandLine({"--shure", "qlxd@127.0.0.1:0", "--shure", "slxd@127.0.0.1:0", "--shure",
                                       "axient@127.0.0.1:0", "--channels", "2"});
  ASSERT_EQ(commandLine.outcome, CommandLine::Outcome::run) << commandLine.complaint;
  asio::io_context io;
  // Built directly on a context that is not run: the addresses and descriptions are there right
  // after construction, without a thread to serve clients.
  Emulator emulator(io.get_executor(), commandLine.settings);
  auto lines = emulator.describe();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "Shure QLXD4 " + emulator.receivers()[0].address + ", 1 channel (the model's own, not the 2 asked)");
  EXPECT_EQ(lines[1], "Shure SLXD4D " + emulator.receivers()[1].address + ", 2 channels");
  EXPECT_EQ(lines[2], "Shure AD4D " + emulator.receivers()[2].address + ", 2 channels");
}

}  // namespace
}  // namespace lintera::sim
