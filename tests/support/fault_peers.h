#pragma once
// Receivers that misbehave on purpose: they say exactly the bytes a test scripts,
// whatever the program sends, so faults that no real receiver shows on demand can
// be played back. Each runs on a loop of its own; every public call is thread-safe.

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "receptor_sim/loop_thread.h"

namespace lintera::testing {

// A TCP peer on 127.0.0.1 that sends its script on every connection once the program
// has sent something, then resets
// the connection or holds it open without another byte.
class ScriptedTcpPeer {
 public:
  enum class Then { hold, reset };
  ScriptedTcpPeer(std::string script, Then then);
  ~ScriptedTcpPeer();
  ScriptedTcpPeer(const ScriptedTcpPeer&) = delete;
  ScriptedTcpPeer& operator=(const ScriptedTcpPeer&) = delete;

  std::string address() const;
  // Connections on which the program asked something and the script began.
  int scriptsStarted() const { return scriptsStarted_; }

 private:
  void acceptNext();

  std::string script_;
  Then then_;
  sim::LoopThread loop_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> held_;  // used only on the loop
  std::array<char, 4096> firstRead_{};
  std::atomic<int> scriptsStarted_ = 0;
};

// A UDP peer on 127.0.0.1 that answers every datagram with the same reply.
class ScriptedUdpPeer {
 public:
  explicit ScriptedUdpPeer(std::string reply);
  ~ScriptedUdpPeer();
  ScriptedUdpPeer(const ScriptedUdpPeer&) = delete;
  ScriptedUdpPeer& operator=(const ScriptedUdpPeer&) = delete;

  std::string address() const;
  int datagramsReceived() const { return received_; }

 private:
  void receiveNext();

  std::string reply_;
  sim::LoopThread loop_;
  boost::asio::ip::udp::socket socket_;
  boost::asio::ip::udp::endpoint sender_;
  std::array<char, 65536> buffer_{};
  std::atomic<int> received_ = 0;
};

}  // namespace lintera::testing
