#pragma once
// An ew G3/G4 rack on a UDP address: every answer goes to port 53212 of the sender's address,
// whatever port the request came from; the cyclic records come to each client that asked for
// them with `Push`, until its push lapses; the configuration comes when it changes to a client
// whose push asked for that. Off loopback it also answers the devinfo multicast from port 8133.
// Used only on its executor's thread; destroy it after that executor's loop has stopped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "receptor_sim/ewg_receiver.h"
#include "receptor_sim/faults.h"

namespace lintera::sim {

class EwgServer {
 public:
  using LogLine = std::function<void(std::string_view line)>;

  // Binds the address (port 0: any free port). Throws boost::system::system_error when the
  // address cannot be had.
  EwgServer(const boost::asio::any_io_executor& executor, const boost::asio::ip::udp::endpoint& endpoint,
            EwgReceiver receiver, Faults faults = {}, LogLine log = {});
  EwgServer(const EwgServer&) = delete;
  EwgServer& operator=(const EwgServer&) = delete;
  ~EwgServer();

  const boost::asio::ip::udp::endpoint& endpoint() const { return endpoint_; }
  const Faults& faults() const { return faults_; }
  void setFaults(const Faults& faults);
  EwgReceiver& receiver() { return receiver_; }
  // Every Nth datagram that sets something is answered that much late; the answers after it wait behind it.
  void answerSetsLate(int every, std::chrono::milliseconds late) {
    slowSetEvery_ = every;
    slowSet_ = late;
  }

 private:
  struct Client {
    std::chrono::steady_clock::time_point pushUntil;
    std::chrono::milliseconds cycle{0};
    std::chrono::steady_clock::time_point nextCycle;
    bool configOnChange = false;
    int configSent = 0;
  };

  void open();
  void openDevinfo();
  boost::asio::awaitable<void> serve(uint64_t generation);
  boost::asio::awaitable<void> push(uint64_t generation);
  boost::asio::awaitable<void> answerDevinfo(std::shared_ptr<boost::asio::ip::udp::socket> listener,
                                             std::shared_ptr<boost::asio::ip::udp::socket> answerer);
  void reply(const std::string& text, const boost::asio::ip::address& to,
             std::chrono::milliseconds later = std::chrono::milliseconds(0));
  boost::asio::awaitable<void> replyAt(std::chrono::steady_clock::time_point due, std::string text,
                                       boost::asio::ip::udp::endpoint to, uint64_t generation);

  boost::asio::any_io_executor executor_;
  boost::asio::ip::udp::endpoint endpoint_;
  EwgReceiver receiver_;
  Faults faults_;
  LogLine log_;
  int slowSetEvery_ = 0;
  std::chrono::milliseconds slowSet_{0};
  int setsSeen_ = 0;
  std::chrono::steady_clock::time_point heldUntil_;  // no answer leaves before the late one
  boost::asio::ip::udp::socket socket_;
  uint64_t generation_ = 0;  // of the socket: the loops of a closed one end
  std::map<boost::asio::ip::address, Client> clients_;
  std::shared_ptr<boost::asio::ip::udp::socket> devinfoListener_;
  std::shared_ptr<boost::asio::ip::udp::socket> devinfoAnswerer_;
};

}  // namespace lintera::sim
