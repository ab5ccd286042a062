// Any bytes a local program may send to the port: through the real server, router and
// operations of a whole program. Run only where loopback is the one network
// (see run-fuzzers), so that nothing a request asks for can leave the machine.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "support/test_program.h"

namespace {

lintera::testing::TestProgram& program() {
  static lintera::testing::TemporaryFolder* home = new lintera::testing::TemporaryFolder;
  static lintera::testing::TestProgram* running = new lintera::testing::TestProgram(home->path());
  return *running;
}

// Sends the bytes, ends the request stream and reads whatever the server answers until it
// closes. The fuzzer's timer signal interrupts blocking calls, so they are retried. The
// socket is then reset rather than closed: at thousands of connections a second, sockets
// waiting out their close would use up the loopback ports.
std::string sendAndRead(int port, std::string_view bytes) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  do socket.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, error);
  while (error == asio::error::interrupted);
  if (error) __builtin_trap();
  for (size_t sent = 0; sent < bytes.size();) {
    sent += socket.write_some(asio::buffer(bytes.data() + sent, bytes.size() - sent), error);
    if (error && error != asio::error::interrupted) break;
  }
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, error);
  std::string answer;
  char buffer[4096];
  for (;;) {
    size_t count = socket.read_some(asio::buffer(buffer), error);
    answer.append(buffer, count);
    if (error && error != asio::error::interrupted) break;
  }
  socket.set_option(asio::socket_base::linger(true, 0), error);
  return answer;
}

bool answersHello(int port) {
  std::string hello = "GET /api/hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  return sendAndRead(port, hello).rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& running = program();
  sendAndRead(running.port(), std::string_view(reinterpret_cast<const char*>(data), size));
  // The program must still answer a well-formed request.
  if (!answersHello(running.port())) __builtin_trap();
  return 0;
}
