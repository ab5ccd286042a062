#pragma once
// An SSC receiver on a UDP address: every datagram goes to its answerer, and the
// answer goes back to the sender, in the order of the datagrams, as its Faults
// allow. Subscribers get their notifications (ssc_subscriptions.h), looked at ten
// times a second. Used only on its executor's thread; destroy it after that
// executor's loop has stopped.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "receptor_sim/faults.h"
#include "receptor_sim/ssc_receiver.h"
#include "receptor_sim/ssc_subscriptions.h"

namespace lintera::sim {

// The reply to one datagram received, and the subscription it asks for.
using SscAnswerer = std::function<SscReply(std::string_view datagram)>;

class SscServer {
 public:
  // Binds the address (port 0: any free port). Throws boost::system::system_error
  // when the address cannot be had.
  SscServer(const boost::asio::any_io_executor& executor, const boost::asio::ip::udp::endpoint& endpoint,
            SscAnswerer answerer, SscValues values, Faults faults = {});
  SscServer(const SscServer&) = delete;
  SscServer& operator=(const SscServer&) = delete;
  ~SscServer();

  const boost::asio::ip::udp::endpoint& endpoint() const { return endpoint_; }
  const Faults& faults() const { return faults_; }
  // dropEvery has no meaning without connections and is not used.
  void setFaults(const Faults& faults);
  // Ends every subscription now, with the error that a lifetime's end sends.
  void endSubscriptions();
  // Notifications sent so far.
  std::size_t notificationsSent() const { return notificationsSent_; }

 private:
  struct Outgoing {
    std::chrono::steady_clock::time_point due;
    std::string text;
    boost::asio::ip::udp::endpoint to;
  };

  void open();
  boost::asio::awaitable<void> serve(uint64_t generation);
  boost::asio::awaitable<void> notify(uint64_t generation);
  void send(const std::vector<SscSubscriptions::Outgoing>& outgoing);
  boost::asio::awaitable<void> drain(uint64_t generation);
  void reply(std::string answer, const boost::asio::ip::udp::endpoint& to,
             std::chrono::milliseconds later = std::chrono::milliseconds(0));
  void sendNow(const std::string& answer, const boost::asio::ip::udp::endpoint& to);

  boost::asio::any_io_executor executor_;
  boost::asio::ip::udp::endpoint endpoint_;
  SscAnswerer answerer_;
  SscValues values_;
  Faults faults_;
  boost::asio::ip::udp::socket socket_;
  uint64_t generation_ = 0;  // of the socket: the loops of a closed one end
  SscSubscriptions subscriptions_;
  std::size_t notificationsSent_ = 0;
  std::deque<Outgoing> outbox_;  // late answers, in the order they are due
  bool draining_ = false;
};

}  // namespace lintera::sim
