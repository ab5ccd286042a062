// Any bytes a local program may send to the port: through the real server, router and
// operations of a whole program. Run only where loopback is the one network
// (see run-fuzzers), so that nothing a request asks for can leave the machine.

#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "support/test_program.h"

namespace {

lintera::testing::TestProgram& program() {
  static lintera::testing::TemporaryFolder* home = new lintera::testing::TemporaryFolder;
  static lintera::testing::TestProgram* running = new lintera::testing::TestProgram(home->path());
  return *running;
}

// Sends the bytes, ends the request stream and reads whatever the server answers until it closes.
void exchange(int port, std::string_view bytes) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)});
  boost::system::error_code error;
  asio::write(socket, asio::buffer(bytes.data(), bytes.size()), error);
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, error);
  std::string answer;
  asio::read(socket, asio::dynamic_buffer(answer), error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& running = program();
  exchange(running.port(), std::string_view(reinterpret_cast<const char*>(data), size));
  // The program must still answer a well-formed request.
  if (running.request("GET", "/api/hello").status != 200) __builtin_trap();
  return 0;
}
