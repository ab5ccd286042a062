// Faults from every side the program listens to: receivers that misbehave, HTTP
// clients that do, and a configuration folder that is broken or cut off mid-write.
// After each, the program must still answer, keep the other receivers updating and
// keep what it remembers.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/case_names.h"
#include "support/child_process.h"
#include "support/fake_shure.h"
#include "support/fault_peers.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// The 550000 kHz on channel 1 is the value channelsArrived waits for. Tests that tune to 524125
// rely on it differing from that, so keep the three in step.
sim::ShureReceiver healthyReceiver() {
  sim::ShureReceiver receiver = scriptedShure("SLXD4D", "Palco A", "G58", "2.4.10.0");
  receiver.channels[1] = {"Vocal 1", 550000, "1,01", "SLXD2", 4, 325, 1, -37, -18};
  return receiver;
}

// A receiver that is not listed counts as seen at 0, so a caller that waits for a larger value
// also works when the device appears late.
int64_t lastSeen(TestProgram& program, const std::string& id) {
  auto device = listedDevice(program, id);
  return device.is_null() ? 0 : device["lastSeen"].get<int64_t>();
}

// The receiver's channel list has arrived, so no report of its first query is still
// on its way to be mistaken for the answer to a change.
bool channelsArrived(TestProgram& program, const std::string& id) {
  // The checks run from left to right: a null device or an empty channel list must stop the
  // expression before channels[0] is read. It answers false again once channel 1 has been tuned
  // away from 550000, so it belongs before a change.
  auto device = listedDevice(program, id);
  return !device.is_null() && !device["channels"].empty() && device["channels"][0]["freqKHz"] == 550000;
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves this helper alone, and the
// calling test runs on with the failure recorded.
void expectAdded(TestProgram& program, const std::string& address) {
  auto reply = add(program, address);
  ASSERT_EQ(reply.status, 200) << reply.body;
}

// The program, one well-behaved receiver it knows, and what config.json held before the fault.
struct Stage {
  // Runs after all members are built, so the program is already up here. EXPECT_TRUE is used
  // because the ASSERT macros return from the function, which a constructor does not allow.
  Stage() {
    expectAdded(program, healthy.address());
    EXPECT_TRUE(eventually([&] { return channelsArrived(program, healthy.address()); }));
  }

  // Once the adds' saves are in the file: saves are written off the loop.
  void rememberConfig() {
    // One saved host per listed device means that every add has reached the file. With the healthy
    // receiver and one peer added, both sides must come to 2; a null hosts counts as 0.
    EXPECT_TRUE(eventually([&] {
      return readConfig(folder.path())["hosts"].size() == program.api("/api/devices").json()["devices"].size();
    }));
    // Call this after the last add that should stick and before the fault, because expectUnharmed
    // compares the whole file with this copy.
    remembered = readConfig(folder.path());
  }

  // Greets, lists valid JSON, still hears the healthy receiver and still holds the config it had.
  void expectUnharmed() {
    auto hello = program.request("GET", "/api/hello");
    EXPECT_EQ(hello.status, 200);
    auto devices = program.api("/api/devices");
    EXPECT_EQ(devices.status, 200);
    EXPECT_FALSE(devices.json().is_discarded()) << "the device list is no valid JSON (UTF-8)";
    // The time is taken after the fault, and a later one must then appear. An old sighting
    // therefore cannot pass for a receiver that is still updating.
    auto before = lastSeen(program, healthy.address());
    EXPECT_TRUE(eventually([&] { return lastSeen(program, healthy.address()) > before; }))
        << "the healthy receiver stopped updating";
    // Waits, since a save may still be under way. The file is then read once more so that a
    // mismatch prints both configurations, which this wait alone would not.
    EXPECT_TRUE(eventually([&] { return readConfig(folder.path()) == remembered; }));
    auto config = readConfig(folder.path());
    // Compared with the running program's own code, so a snapshot that already held another code
    // would not pass unnoticed.
    EXPECT_EQ(config["code"], program.code());
    EXPECT_EQ(config, remembered);
  }

  // The order of these members matters. The program needs the folder's path to start, and since
  // members are destroyed in reverse, it stops before the receiver it talks to and the folder it
  // writes in are gone.
  TemporaryFolder folder;
  FakeShure healthy{healthyReceiver()};
  TestProgram program{folder.path()};
  ordered_json remembered;
};

// ---- receivers -------------------------------------------------------------

struct ShureFault {
  // Also what gtest prints and what the case is named after. Case names must be unique within a
  // suite, so give each row its own description.
  std::string description;
  std::string script;
  ScriptedTcpPeer::Then then;
  // Holds once the program has taken the script in as it should.
  std::function<bool(const ordered_json& device, const ScriptedTcpPeer& peer)> handled;
};

// gtest prints a parameter through this operator; without it a failure would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const ShureFault& fault) { return out << fault.description; }

// Reserves the full size first, so the sample flood, 28 characters 5000 times or 140000 bytes, is
// built without regrowing. The count must not be negative: in the multiplication it would turn
// into a huge size.
std::string repeated(const std::string& text, int times) {
  std::string all;
  all.reserve(text.size() * times);
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Each row pairs the bytes a peer sends with a check on how the program lists it. Where the whole
// script should be read, its last frame carries a value the check looks for, so a match shows that
// the frames before it were read too.
const std::vector<ShureFault> shureFaults = {
    {"connection reset mid-frame", "< REP MODEL {SLXD4D} >< REP 1 CHAN_NAME {Vo", ScriptedTcpPeer::Then::reset,
     [](const ordered_json& device, const ScriptedTcpPeer& peer) {
       // The name frame breaks off after "{Vo" and never gets its closing bracket, so the model
       // must be known while no channel is listed.
       return device["model"] == "SLXD4D" && listedChannelNumbers(device).empty() && peer.scriptsStarted() >= 2;
     }},
    {"frame of 4097 bytes", "< REP MODEL {SLXD4D} ><" + std::string(4097, 'A') + "< REP 1 CHAN_NAME {Tarde} >",
     ScriptedTcpPeer::Then::hold,
     [](const ordered_json& device, const ScriptedTcpPeer& peer) {
       // The oversized frame ends the connection, so what follows it is never read.
       return device["model"] == "SLXD4D" && listedChannelNumbers(device).empty() && peer.scriptsStarted() >= 2;
     }},
    {"invalid UTF-8 in names", "< REP DEVICE_ID {Palco\xff} >< REP 1 CHAN_NAME {Voz\xc3(} >",
     ScriptedTcpPeer::Then::hold,
     [](const ordered_json& device, const ScriptedTcpPeer&) {
       // Each invalid byte becomes U+FFFD, the bytes EF BF BD. C3 announces a second byte, but "("
       // cannot be one, so C3 alone is replaced and the bracket stays in the name.
       return device["name"] == "Palco\xef\xbf\xbd" && listedChannel(device, 1)["name"] == "Voz\xef\xbf\xbd(";
     }},
    {"flood of SAMPLE frames",
     "< REP MODEL {SLXD4D} >" + repeated("< SAMPLE 1 ALL 102 000 090 >", 5000) + "< REP 1 CHAN_NAME {Fim} >",
     ScriptedTcpPeer::Then::hold,
     [](const ordered_json& device, const ScriptedTcpPeer&) {
       // The name comes after the 5000 samples, so "Fim" shows that the flood was read to its end.
       // The levels are the sample's numbers less 120: the first, 102, gives audio -18 and the
       // third, 090, gives rssi -30.
       auto first = listedChannel(device, 1);
       return first["name"] == "Fim" && first["audio"] == -18 && first["rssi"] == -30;
     }},
    {"channel numbers beyond any model's",
     "< REP 99999 FREQUENCY 0524125 >< REP 2147483648 FREQUENCY 0524125 >"
     "< REP 9223372036854775808 FREQUENCY 0524125 >< SAMPLE 2147483648 ALL 102 000 090 >"
     "< REP -5 FREQUENCY 0524125 >< REP 9 FREQUENCY 0524125 >< SAMPLE 9 ALL 102 000 090 >"
     "< REP 1 FREQUENCY 0550000 >",
     ScriptedTcpPeer::Then::hold,
     [](const ordered_json& device, const ScriptedTcpPeer&) {
       // 2147483648 and 9223372036854775808 are one more than a signed 32-bit and 64-bit integer
       // can hold, so a number that wrapped round would show up as a channel. The valid frame for
       // channel 1 is last: once it is listed, the others have been read and must have left
       // nothing.
       return listedChannelNumbers(device) == std::vector<int>{1} && listedChannel(device, 1)["freqKHz"] == 550000;
     }},
};

class ShureReceiverFault : public ::testing::TestWithParam<ShureFault> {};

// The peer is added before the snapshot, so its address is part of the configuration that has to
// survive. It is declared after the stage and so goes away first, while the program still runs.
TEST_P(ShureReceiverFault, IsSurvivedAndHandled) {
  const ShureFault& fault = GetParam();
  Stage stage;
  ScriptedTcpPeer peer(fault.script, fault.then);
  expectAdded(stage.program, peer.address());
  stage.rememberConfig();
  EXPECT_TRUE(eventually(
      [&] {
        // The null check has to come first: the handled checks index the device, and nlohmann
        // throws when a constant null value is indexed by key.
        auto device = listedDevice(stage.program, peer.address());
        return !device.is_null() && fault.handled(device, peer);
      },
      15s))
      << listedDevice(stage.program, peer.address()).dump() << " scripts started: " << peer.scriptsStarted();
  stage.expectUnharmed();
}

INSTANTIATE_TEST_SUITE_P(Scripted, ShureReceiverFault, ::testing::ValuesIn(shureFaults), byDescription);

// The reply is a std::string and not a C string because it may contain zero bytes.
struct UdpFault {
  std::string description;
  std::string reply;
};

std::ostream& operator<<(std::ostream& out, const UdpFault& fault) { return out << fault.description; }

class SscReceiverFault : public ::testing::TestWithParam<UdpFault> {};

// Junk says nothing of what answers there: typed by address, such a host is not taken for a
// receiver, and the program goes on as it was.
TEST_P(SscReceiverFault, JunkAloneIsNoReceiver) {
  // The snapshot is taken before the add, unlike in the Shure test: this add must fail, and
  // expectUnharmed then proves that it left no host in the file.
  Stage stage;
  stage.rememberConfig();
  ScriptedUdpPeer peer(GetParam().reply);
  auto reply = add(stage.program, peer.address());
  EXPECT_EQ(reply.status, 404) << reply.body;
  // Shows that the 404 came after the peer had really been asked, and not because nothing was sent
  // to it.
  EXPECT_GT(peer.datagramsReceived(), 0u);
  EXPECT_TRUE(listedDevice(stage.program, peer.address()).is_null());
  stage.expectUnharmed();
}

// The binary reply gives its length of 5 because its second byte is zero; built from the bare
// literal, the string would end after the first byte.
INSTANTIATE_TEST_SUITE_P(Scripted, SscReceiverFault,
                         ::testing::Values(UdpFault{"binary junk", std::string("\xff\x00\x7b\x22\xc3", 5)},
                                           UdpFault{"9000 bytes of junk", std::string(9000, 'x')},
                                           UdpFault{"9000-byte JSON object",
                                                    "{\"device\":{\"name\":\"" + std::string(8970, 'N') + "\"}}"}),
                         byDescription);

// One request changes three receivers: one confirms, one refuses, one stays silent. The request as
// a whole is answered with 200, and success or failure is told for each change.
TEST(ReceiverFault, RefusingAndSilentReceiversDoNotHoldUpTheOthers) {
  Stage stage;
  FakeShure refusing(healthyReceiver());
  // Set before the add, so the refusal is in place by the time any change is sent.
  refusing.answerFrequencyWith(sim::FrequencyAnswer::refuse);
  // Silent from the start: a report sent before the silence could still be on its way
  // and would settle the change below with the old frequency.
  FakeShure silent(healthyReceiver());
  silent.keepSilent(true);
  expectAdded(stage.program, refusing.address());
  expectAdded(stage.program, silent.address());
  ASSERT_TRUE(eventually([&] { return channelsArrived(stage.program, refusing.address()); }));
  // A silent receiver never reports channels, so channelsArrived cannot serve here. What it was
  // asked is the sign that its driver is at work.
  ASSERT_TRUE(eventually([&] {
    auto commands = silent.commands();
    // Asked by its driver (the add's own probe does not ask for the device ID).
    return std::ranges::any_of(commands, [](const std::string& c) { return c == "< GET DEVICE_ID >"; });
  }));
  stage.rememberConfig();

  ordered_json changes = ordered_json::array();
  // The order here is the order of the results below: 0 is the healthy receiver, 1 the refusing
  // one and 2 the silent one.
  for (const auto* receiver : {&stage.healthy, &refusing, &silent})
    changes.push_back({{"id", receiver->address()}, {"ch", 1}, {"freqKHz", 524125}, {"name", ""}});
  auto reply = stage.program.api("/api/apply", ordered_json{{"changes", changes}}.dump());
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto results = reply.json()["results"];
  ASSERT_EQ(results.size(), 3u) << reply.body;
  EXPECT_EQ(results[0]["ok"], true) << results[0].dump();
  EXPECT_EQ(results[1]["ok"], false);
  // A refusal names the frequency, 524125 kHz shown as 524.125 MHz, while silence gets a different
  // sentence, so the user can tell the two apart.
  EXPECT_EQ(results[1]["error"], "o receptor recusou 524.125 MHz (fora da faixa dele ou fora do passo)");
  EXPECT_EQ(results[2]["ok"], false);
  EXPECT_EQ(results[2]["error"], "o receptor não confirmou a mudança");
  stage.expectUnharmed();
}

// ---- HTTP clients ----------------------------------------------------------

// Sends the bytes and gives back whatever arrives until the program closes, or "(open)"
// when it still holds the connection after the limit. Write failures are not errors here:
// the program may close before it has read everything.
std::string answerTo(int port, const std::string& bytes, std::chrono::seconds limit = 10s) {
  // Write and read are both started before the loop runs, so an early answer is taken in while a
  // large body is still going out. The bytes are not copied and must outlive the call to run_for.
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  std::string answer;
  bool closed = false;
  asio::async_write(socket, asio::buffer(bytes), [](boost::system::error_code, size_t) {});
  // Without a completion condition the read goes on until the connection ends, so the handler
  // marks the close and not the first reply. A reset counts as a close too, and what arrived
  // before it is kept.
  asio::async_read(socket, asio::dynamic_buffer(answer), [&](boost::system::error_code, size_t) { closed = true; });
  io.run_for(limit);
  return closed ? answer : "(open)";
}

// Adds no length of its own: the caller supplies Content-Length or the chunked framing, right or
// wrong. Each extra header must end with CRLF, since the one added after them makes the blank line
// that ends the headers. The code is sent so that a refusal concerns the body.
std::string requestWithBody(const std::string& code, const std::string& extraHeaders, const std::string& body) {
  return "POST /api/apply HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lintera-Code: " + code +
         "\r\nContent-Type: application/json\r\n" + extraHeaders + "\r\n" + body;
}

constexpr size_t oneMiB = 1 << 20;

TEST(HttpFault, BodyOverOneMebibyteIsRefusedAndEndsTheConnection) {
  Stage stage;
  stage.rememberConfig();
  // The text around the filler takes 21 bytes, 19 before it and 2 after, so 1048556 letters bring
  // the body to 1048577, one byte over the limit. It stays valid JSON, which leaves its size as
  // the reason to refuse it.
  std::string body = "{\"changes\":[],\"x\":\"" + std::string(oneMiB + 1 - 21, 'a') + "\"}";
  ASSERT_EQ(body.size(), oneMiB + 1);
  std::ostringstream chunked;
  // A single chunk: the size in hexadecimal, here 100001, then the data, then the empty chunk that
  // ends the body.
  chunked << std::hex << body.size() << "\r\n" << body << "\r\n0\r\n\r\n";
  const std::string followUp = "GET /api/hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const auto& [description, request] : std::vector<std::pair<std::string, std::string>>{
           {"announced length", requestWithBody(stage.program.code(), "Content-Length: 1048577\r\n", body)},
           {"chunked", requestWithBody(stage.program.code(), "Transfer-Encoding: chunked\r\n", chunked.str())}}) {
    SCOPED_TRACE(description);
    // The second request travels right behind the body on the same connection. If the program
    // refused the body but went on reading, it would answer this one as well.
    auto answer = answerTo(stage.program.port(), request + followUp);
    auto reply = parseReply(answer);
    // Also checks that the connection ended: had it stayed open, answerTo would have returned
    // "(open)", which has no status.
    EXPECT_EQ(reply.status, 400) << answer.substr(0, 300);
    EXPECT_EQ(reply.json()["error"], "Pedido inválido.");
    // The search starts at 1 to step over the status line at the start of the answer; any later
    // match would be a second reply.
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "the request after the body was served";
  }
  stage.expectUnharmed();
}

TEST(HttpFault, MalformedRequestsGetNoAnswerButAnError) {
  Stage stage;
  stage.rememberConfig();
  // The binary line is built with an explicit length because it begins with a zero byte, at which
  // a bare literal would end and send nothing.
  const std::vector<std::pair<std::string, std::string>> requests = {
      {"not HTTP", "GARBAGE\r\n\r\n"},
      {"binary request line", std::string("\x00\xff\xfe /api/hello HTTP/1.1\r\n\r\n", 28)},
      {"no version", "GET /api/hello\r\n\r\n"},
      {"header without colon", "GET /api/hello HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n"},
      {"negative length", "POST /api/apply HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},
      {"two lengths", "POST /api/apply HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}"},
      {"bad chunk size", "POST /api/apply HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
      {"headers over 1 MiB", "GET /api/hello HTTP/1.1\r\nX-Big: " + std::string(oneMiB + 10, 'b') + "\r\n\r\n"},
  };
  for (const auto& [description, request] : requests) {
    SCOPED_TRACE(description);
    auto answer = answerTo(stage.program.port(), request);
    // Closing without a word is accepted, as is any 4xx status. "(open)" is neither, so a
    // connection still held after the 10 s limit fails the case.
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0) << answer.substr(0, 200);
  }
  stage.expectUnharmed();
}

TEST(HttpFault, FiveHundredIdleKeepAliveConnectionsLeaveRoomForOthers) {
  Stage stage;
  stage.rememberConfig();
  asio::io_context io;
  // Declared after io because the sockets use it and must be destroyed first.
  std::vector<tcp::socket> idle;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(stage.program.port()));
  const std::string hello = "GET /api/hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < 500; ++i) {
    idle.emplace_back(io).connect(endpoint);
    // Half have been served once and stay open; half never say anything.
    if (i % 2 == 0) {
      asio::write(idle.back(), asio::buffer(hello));
      std::string head;
      // Reads through the end of the JSON body, so nothing of this reply is left to be mistaken
      // for the next one on the same connection.
      asio::read_until(idle.back(), asio::dynamic_buffer(head), "}\n");
    }
  }
  // A connection of its own, made while the 500 others are still open.
  EXPECT_EQ(stage.program.request("GET", "/api/hello").status, 200);
  // The front socket is number 0, an even one, so it has been served before: this checks that a
  // kept connection still works after all the others were opened.
  asio::write(idle.front(), asio::buffer(hello));
  std::string again;
  asio::read_until(idle.front(), asio::dynamic_buffer(again), "}\n");
  EXPECT_EQ(parseReply(again).status, 200);
  stage.expectUnharmed();
}

TEST(HttpFault, ABodyTrickledByteByByteHoldsUpNoOne) {
  Stage stage;
  stage.rememberConfig();
  const std::string body = "{\"changes\":[]}";
  // Tells the main thread how long the body is still on its way. Both threads use it, hence
  // atomic.
  std::atomic<bool> trickling = true;
  std::string answer;
  std::thread slow([&] {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(stage.program.port())});
    // Sends the headers alone, announcing 14 bytes that follow one at a time, 100 ms apart, so the
    // request stays unfinished for about 1.4 s. Connection: close lets the read below end with the
    // reply.
    asio::write(socket, asio::buffer(requestWithBody(
                            stage.program.code(),
                            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n", "")));
    for (char byte : body) {
      std::this_thread::sleep_for(100ms);
      asio::write(socket, asio::buffer(&byte, 1));
    }
    trickling = false;
    boost::system::error_code ended;
    // The end of the connection is reported as an error, so the overload with an error code is
    // needed; the other would throw and, in this thread, end the whole test program.
    asio::read(socket, asio::dynamic_buffer(answer), ended);
  });
  int servedMeanwhile = 0;
  while (trickling) {
    // The flag is checked again after the reply: a greeting that came back once the body was
    // complete proves nothing and is not counted.
    if (stage.program.request("GET", "/api/hello").status == 200 && trickling) ++servedMeanwhile;
    std::this_thread::sleep_for(50ms);
  }
  // The answer is written by the other thread and may be read only after this join.
  slow.join();
  EXPECT_GT(servedMeanwhile, 0);
  auto reply = parseReply(answer);
  EXPECT_EQ(reply.status, 200) << answer;
  EXPECT_EQ(reply.json()["results"], ordered_json::array());
  stage.expectUnharmed();
}

TEST(HttpFault, ClientGoneMidApplyDoesNotStopTheChange) {
  Stage stage;
  stage.rememberConfig();
  // The extra braces make changes an array holding one object, the form the route is given
  // elsewhere in these tests.
  auto change = ordered_json{
      {"changes", {{{"id", stage.healthy.address()}, {"ch", 1}, {"freqKHz", 524125}, {"name", ""}}}}};
  {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(stage.program.port())});
    auto body = change.dump();
    asio::write(socket, asio::buffer(requestWithBody(stage.program.code(),
                                                     "Content-Length: " + std::to_string(body.size()) + "\r\n", body)));
    boost::system::error_code ignored;
    // With a linger time of zero, the close at the end of this block resets the connection instead
    // of ending it in order, and the reply is never read.
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
  }
  // The receiver began at 550000, so 524125 can appear only if the change was carried through
  // without its client.
  EXPECT_TRUE(eventually([&] {
    auto first = listedChannel(listedDevice(stage.program, stage.healthy.address()), 1);
    return !first.is_null() && first["freqKHz"] == 524125;
  }));
  stage.expectUnharmed();
}

// ---- disk -----------------------------------------------------------------

#ifndef _WIN32

// The program as a process, once its banner shows; empty text when it never did.
std::string bannerOf(Running& running) {
  // The result of the wait is not used: after 10 s the output so far is returned as it is, and
  // callers search it for the text they expect.
  eventually([&] { return running.out().find("Registro") != std::string::npos; }, 10000ms);
  return running.out();
}

// The greeting reports paired as true for the code in the header, which shows that the code is in
// force and not merely printed.
bool servesCode(int port, const std::string& code) {
  return httpRequest(port, "GET", "/api/hello", "", {{"X-Lintera-Code", code}}).json()["paired"] == true;
}

TEST(DiskFault, ReadOnlyConfigFolderStillStartsWithTheCode) {
  if (geteuid() == 0) GTEST_SKIP() << "as root, folder permissions are not enforced";
  TemporaryFolder home;
  auto folder = home.path() / "QuorvexLintera";
  writeFile(folder / "config.json", R"({"code":"482913","port":0,"hosts":null})");
  // The execute permission is needed to reach the file inside the folder. What is taken away is
  // writing, so nothing can be created or replaced there.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::filesystem::permissions(folder / "config.json", std::filesystem::perms::owner_read);
  int port = freePort();
  Running running({"-port", std::to_string(port)}, environmentFor(home.path()));
  EXPECT_NE(bannerOf(running).find("Código de pareamento    482913"), std::string::npos) << running.out();
  EXPECT_TRUE(servesCode(port, "482913"));
  // Gives the permissions back so that the temporary folder can be deleted. The checks above are
  // EXPECTs, which do not leave the test, so this line is reached even when one fails.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// Unreadable, the file is kept aside and the legacy folder's settings serve, as when it is absent.
TEST(DiskFault, ConfigFileThatIsAFolderIsKeptAsideAndTheLegacyOneServes) {
  TemporaryFolder home;
  // Creates a folder at the very path of the settings file, so that it exists but cannot be read
  // as a file.
  std::filesystem::create_directories(home.path() / "QuorvexLintera" / "config.json");
  writeFile(home.path() / "ParovinLintera" / "config.json", R"({"code":"654321","port":0,"hosts":null})");
  int port = freePort();
  Running running({"-port", std::to_string(port)}, environmentFor(home.path()));
  EXPECT_NE(bannerOf(running).find("Código de pareamento    654321"), std::string::npos) << running.out();
  EXPECT_TRUE(servesCode(port, "654321"));
  // The name is free again and holds a real file, while the folder that stood there is found below
  // under a name beginning with "config-".
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "QuorvexLintera" / "config.json"));
  int keptAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.path() / "QuorvexLintera"))
    if (entry.is_directory() && entry.path().filename().string().starts_with("config-")) ++keptAside;
  EXPECT_EQ(keptAside, 1);
}

TEST(DiskFault, KilledWhileChangingReceiversTheConfigStaysWhole) {
  TemporaryFolder home;
  FakeShure first(healthyReceiver());
  FakeShure second(healthyReceiver());
  int port = freePort();
  std::string code;
  // A fixed seed, so that the waits before each kill do not change from run to run.
  std::mt19937 random(20240611);
  // The home folder lives outside the loop: each round starts from the file that the previous kill
  // left behind.
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::atomic<bool> changing = true;
    std::thread changer;
    {
      Running running({"-port", std::to_string(port)}, environmentFor(home.path()));
      // Must come before the thread is started. ASSERT returns from the test, and destroying a
      // std::thread that has not been joined ends the process.
      ASSERT_NE(bannerOf(running).find("Registro"), std::string::npos) << running.out();
      // Taken in the first round and compared in each one, so a code made anew after a damaged
      // file would be noticed.
      if (code.empty()) code = readConfig(home.path())["code"];
      changer = std::thread([&] {
        const Headers paired = {{"X-Lintera-Code", code}};
        try {
          for (int step = 0; changing; ++step) {
            // Four steps make a cycle: 0 adds the first receiver, 1 removes it, 2 adds the second,
            // 3 removes it. The list keeps changing, so there is a save to interrupt at almost any
            // moment.
            const FakeShure& receiver = step % 4 < 2 ? first : second;
            auto route = step % 2 == 0 ? "/api/add" : "/api/remove";
            auto key = step % 2 == 0 ? "host" : "id";
            httpRequest(port, "POST", route, ordered_json{{key, receiver.address()}}.dump(), paired);
          }
        } catch (const std::exception&) {
          // The program was killed under the request.
        }
      });
      // Between 20 and 400 ms of changes, then the end of the block destroys the running program
      // at whatever point it has reached.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(20, 400)(random)));
    }  // SIGKILL
    changing = false;
    // The thread was declared outside the block so that it can be joined here, after the kill. Its
    // request then fails and ends the loop, or the cleared flag does.
    changer.join();
    auto config = readConfig(home.path());
    ASSERT_TRUE(config.is_object()) << "config.json is not whole after the kill";
    EXPECT_EQ(config["code"], code);
    EXPECT_EQ(config["port"], port);
    // Which receivers are listed depends on the moment of the kill, so only the form is checked:
    // null when there are none, otherwise an array.
    EXPECT_TRUE(config["hosts"].is_null() || config["hosts"].is_array());
  }
}

#endif

}  // namespace
}  // namespace lintera::testing
