#pragma once
// An SSC receiver on a UDP address: every datagram goes to its answerer, and the
// answer goes back to the sender, in the order of the datagrams, as its Faults
// allow. Meter subscriptions get pushes twice a second for their lifetime. Used
// only on its executor's thread; destroy it after that executor's loop has stopped.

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

namespace lintera::sim {

// The reply to one datagram received, and the subscription it asks for.
using SscAnswerer = std::function<SscReply(std::string_view datagram)>;
// The push for a subscriber of these channels; none when there is nothing to push.
using SscMeterSource = std::function<std::optional<std::string>(const std::vector<int>& channels)>;

class SscServer {
 public:
  // Binds the address (port 0: any free port). Throws boost::system::system_error
  // when the address cannot be had.
  SscServer(const boost::asio::any_io_executor& executor, const boost::asio::ip::udp::endpoint& endpoint,
            SscAnswerer answerer, SscMeterSource meters, Faults faults = {});
  SscServer(const SscServer&) = delete;
  SscServer& operator=(const SscServer&) = delete;
  ~SscServer();

  const boost::asio::ip::udp::endpoint& endpoint() const { return endpoint_; }
  const Faults& faults() const { return faults_; }
  // dropEvery has no meaning without connections and is not used.
  void setFaults(const Faults& faults);

 private:
  struct Subscriber {
    boost::asio::ip::udp::endpoint who;
    int ch;
    std::chrono::steady_clock::time_point until;
  };
  struct Outgoing {
    std::chrono::steady_clock::time_point due;
    std::string text;
    boost::asio::ip::udp::endpoint to;
  };

  void open();
  boost::asio::awaitable<void> serve(uint64_t generation);
  boost::asio::awaitable<void> push(uint64_t generation);
  boost::asio::awaitable<void> drain(uint64_t generation);
  void subscribe(const boost::asio::ip::udp::endpoint& who, const SscSubscription& subscription);
  void reply(std::string answer, const boost::asio::ip::udp::endpoint& to);
  void sendNow(const std::string& answer, const boost::asio::ip::udp::endpoint& to);

  boost::asio::any_io_executor executor_;
  boost::asio::ip::udp::endpoint endpoint_;
  SscAnswerer answerer_;
  SscMeterSource meters_;
  Faults faults_;
  boost::asio::ip::udp::socket socket_;
  uint64_t generation_ = 0;  // of the socket: the loops of a closed one end
  std::vector<Subscriber> subscribers_;
  std::deque<Outgoing> outbox_;  // late answers, in the order they are due
  bool draining_ = false;
};

}  // namespace lintera::sim
