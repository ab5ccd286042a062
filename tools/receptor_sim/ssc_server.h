#pragma once
// An SSC receiver on a UDP address: every datagram goes to its answerer, and the
// answer goes back to the sender, as its Faults allow. Used only on its
// executor's thread; destroy it after that executor's loop has stopped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "receptor_sim/faults.h"

namespace lintera::sim {

// The answer to one datagram received; none when there is nothing to say.
using SscAnswerer = std::function<std::optional<std::string>(std::string_view datagram)>;

class SscServer {
 public:
  // Binds the address (port 0: any free port). Throws boost::system::system_error
  // when the address cannot be had.
  SscServer(const boost::asio::any_io_executor& executor, const boost::asio::ip::udp::endpoint& endpoint,
            SscAnswerer answerer, Faults faults = {});
  SscServer(const SscServer&) = delete;
  SscServer& operator=(const SscServer&) = delete;
  ~SscServer();

  const boost::asio::ip::udp::endpoint& endpoint() const { return endpoint_; }
  const Faults& faults() const { return faults_; }
  // dropEvery has no meaning without connections and is not used.
  void setFaults(const Faults& faults);

 private:
  void open();
  boost::asio::awaitable<void> serve(uint64_t generation);
  boost::asio::awaitable<void> answerLate(std::string answer, boost::asio::ip::udp::endpoint sender);
  void reply(const std::string& answer, const boost::asio::ip::udp::endpoint& sender);

  boost::asio::any_io_executor executor_;
  boost::asio::ip::udp::endpoint endpoint_;
  SscAnswerer answerer_;
  Faults faults_;
  boost::asio::ip::udp::socket socket_;
  uint64_t generation_ = 0;  // of the socket: a serve loop of a closed one ends
};

}  // namespace lintera::sim
