// Quorvex Lintera: the bridge between the control app in the browser and the
// wireless-microphone receivers on the local network.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "app/command_line.h"
#include "app/console.h"
#include "app/orderly_end.h"
#include "app/port_claim.h"
#include "app/program.h"
#include "core/log.h"
#include "http/server.h"
#include "registry/local_networks.h"

namespace asio = boost::asio;
using namespace lintera;

namespace {

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  prepararConsole();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string programName = argc > 0 ? argv[0] : "lintera";
  CommandLine commandLine = parseCommandLine(args);
  if (commandLine.outcome == CommandLine::Outcome::help) {
    print(stderr, usageText(programName));
    return 0;
  }
  if (commandLine.outcome == CommandLine::Outcome::invalid) {
    print(stderr, commandLine.complaint + "\n" + usageText(programName));
    return 2;
  }

  Log log;
  asio::io_context io;
  ProgramSettings settings;
  settings.configHome = userConfigHome();
  settings.portFromCommandLine = commandLine.port;
  Program program(io.get_executor(), log, settings);
  int64_t port = program.config().config().Port;
  std::string address = "127.0.0.1:" + std::to_string(port);

  Console console(iniciarConsole());
  // The configuration holds a TCP port (1-65535) by now.
  auto claim = claimPort(io, {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)});
  if (claim.error) {
    erroPorta(console, port, claim.error.message(), stdout, stdin);
    return 1;
  }
  auto& acceptor = claim.acceptor;
  print(stdout, console.textoBanner(address, program.config().config().Code, localIPs()) + "\n");

  program.started(address);
  program.restoreRemembered();

  int status = 0;
  bool ending = false;
  asio::co_spawn(io, serve(acceptor, program.router()), [&](std::exception_ptr failed, std::string error) {
    if (ending && !failed) return;
    if (failed) error = "o servidor parou por um erro interno";
    log.write(error);
    status = 1;
    io.stop();
  });
  // The port is let go first, so that a copy started at once finds it free; then the receivers
  // get a second to be left as the program found them (metering off). Nothing here waits for the
  // log's writer, which a console that takes no writes may hold up.
  OrderlyEndWatch orderlyEnd(
      io,
      [&]() {
        ending = true;
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return program.endOrderly(std::chrono::seconds(1));
      },
      log.flushLater(std::chrono::seconds(1)));
  io.run();
  return status;
}
