/*
 * Plays fixed bytes to a program under test over loopback, once over TCP and once over UDP. The
 * constructors start a chain of handlers on the peer's own loop, and a handler that succeeds
 * starts the next accept or receive, so the peer goes on serving without a thread that waits. The
 * handlers use the peer through a bare this, so the destructors stop the loop before the other
 * members go.
 */
#include "support/fault_peers.h"

#include <boost/asio/write.hpp>

namespace lintera::testing {
namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

// Port 0 lets the system choose a free port, which address() reads back. The loop is declared
// before the acceptor, because the acceptor is built on the loop's executor.
ScriptedTcpPeer::ScriptedTcpPeer(std::string script, Then then)
    : script_(std::move(script)), then_(then), acceptor_(loop_.executor(), {asio::ip::address_v4::loopback(), 0}) {
  loop_.run([this] { acceptNext(); });
}

ScriptedTcpPeer::~ScriptedTcpPeer() { loop_.stop(); }

std::string ScriptedTcpPeer::address() const {
  return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
}

void ScriptedTcpPeer::acceptNext() {
  acceptor_.async_accept([this](boost::system::error_code error, tcp::socket accepted) {
    if (error) return;
    // The handlers share the socket: the connection stays open as long as a pending handler or
    // held_ still has a pointer to it.
    auto socket = std::make_shared<tcp::socket>(std::move(accepted));
    // The script starts once the program has asked something, as a receiver's
    // replies do; a probe that only connects and leaves gets nothing.
    socket->async_read_some(asio::buffer(firstRead_), [this, socket](boost::system::error_code readError, size_t) {
      if (readError) return;
      ++scriptsStarted_;
      asio::async_write(*socket, asio::buffer(script_), [this, socket](boost::system::error_code, size_t) {
        if (then_ == Then::hold) {
          // Without this pointer the socket would close when the handler ends.
          held_.push_back(socket);
          return;
        }
        // A linger time of zero makes the close a reset
        // instead of an orderly end.
        boost::system::error_code ignored;
        socket->set_option(asio::socket_base::linger(true, 0), ignored);
        socket->close(ignored);
      });
    });
    // Accepts again at once, so a connection that never sends anything does not keep later ones
    // waiting.
    acceptNext();
  });
}

ScriptedUdpPeer::ScriptedUdpPeer(std::string reply)
    : reply_(std::move(reply)), socket_(loop_.executor(), {asio::ip::address_v4::loopback(), 0}) {
  loop_.run([this] { receiveNext(); });
}

ScriptedUdpPeer::~ScriptedUdpPeer() { loop_.stop(); }

std::string ScriptedUdpPeer::address() const { return "127.0.0.1:" + std::to_string(socket_.local_endpoint().port()); }

void ScriptedUdpPeer::receiveNext() {
  socket_.async_receive_from(asio::buffer(buffer_), sender_, [this](boost::system::error_code error, size_t) {
    if (error) return;
    ++received_;
    boost::system::error_code ignored;
    // Sent before the next receive starts, since that receive overwrites sender_. A failed send is
    // dropped and the peer goes on answering.
    socket_.send_to(asio::buffer(reply_), sender_, 0, ignored);
    receiveNext();
  });
}

}  // namespace lintera::testing
