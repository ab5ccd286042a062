// Quorvex Lintera: the bridge between the control app in the browser and the
// wireless-microphone receivers on the local network.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "app/command_line.h"
#include "app/console.h"
#include "app/orderly_end.h"
#include "app/program.h"
#include "core/log.h"
#include "http/server.h"
#include "registry/local_networks.h"

namespace asio = boost::asio;
using namespace lintera;

namespace {

// A port that cannot be a TCP port fails to open, like one that is taken.
asio::ip::tcp::acceptor listen(asio::io_context& io, int64_t port, std::string& failure) {
  boost::system::error_code error;
  if (port < 1 || port > 65535) {
    failure = "porta inválida: " + std::to_string(port);
    return asio::ip::tcp::acceptor(io);
  }
  auto acceptor = openListener(io.get_executor(),
                               {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, error);
  if (error) failure = error.message();
  return acceptor;
}

}  // namespace

int main(int argc, char** argv) {
  prepararConsole();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string programName = argc > 0 ? argv[0] : "lintera";
  CommandLine commandLine = parseCommandLine(args);
  if (commandLine.outcome == CommandLine::Outcome::Help) {
    std::cerr << usageText(programName);
    return 0;
  }
  if (commandLine.outcome == CommandLine::Outcome::Invalid) {
    std::cerr << commandLine.complaint << "\n" << usageText(programName);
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
  std::string failure;
  auto acceptor = listen(io, port, failure);
  if (!failure.empty()) {
    erroPorta(console, port, failure, std::cout, std::cin);
    return 1;
  }
  std::cout << console.textoBanner(address, program.config().config().Code, localIPs()) << "\n" << std::flush;

  program.restoreRemembered();

  int status = 0;
  asio::co_spawn(io, serve(acceptor, program.router()), [&](std::exception_ptr failed, std::string error) {
    if (failed) error = "o servidor parou por um erro interno";
    log.write(error);
    status = 1;
    io.stop();
  });
  // Receivers get a second to be left as the program found them (metering off).
  onOrderlyEnd(io, [&program]() { return program.endOrderly(std::chrono::seconds(1)); });
  io.run();
  return status;
}
