#pragma once
// A UHF-R receiver on a UDP address: every datagram is answered as respondUhfr says, and
// the meter reports asked for are sent at their rate, as its Faults allow. Answers go back
// to the port the request came from, or to a fixed port of the asking computer (some
// receivers were seen doing that). Used only on its executor's thread; destroy it after that
// executor's loop has stopped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "receptor_sim/faults.h"
#include "receptor_sim/uhfr_receiver.h"

namespace lintera::sim {

struct UhfrServerOptions {
  std::optional<uint16_t> replyPort;                // none: the port the request came from
  std::chrono::milliseconds fixedMeterInterval{0};  // 0: at the rate asked for
  // The last channel's transmitter goes off and on again this often; 0: never.
  std::chrono::milliseconds transmitterFlipEvery{0};
};

class UhfrServer {
 public:
  using LogLine = std::function<void(std::string_view datagram)>;

  // Binds the address (port 0: any free port). Throws boost::system::system_error when the
  // address cannot be had.
  UhfrServer(const boost::asio::any_io_executor& executor, const boost::asio::ip::udp::endpoint& endpoint,
             UhfrReceiver receiver, UhfrServerOptions options, LogLine log = {}, Faults faults = {});
  UhfrServer(const UhfrServer&) = delete;
  UhfrServer& operator=(const UhfrServer&) = delete;
  ~UhfrServer();

  const boost::asio::ip::udp::endpoint& endpoint() const { return endpoint_; }
  const UhfrReceiver& receiver() const { return receiver_; }
  const Faults& faults() const { return faults_; }
  // delay, garbage, silent and refuse apply; the others need a connection.
  void setFaults(const Faults& faults);
  void setTransmitter(int ch, bool on);

 private:
  struct Meter {
    boost::asio::ip::udp::endpoint to;
    std::chrono::milliseconds every;
    std::chrono::steady_clock::time_point next;
  };

  void open();
  boost::asio::awaitable<void> serve(uint64_t generation);
  boost::asio::awaitable<void> sendMeters(uint64_t generation);
  boost::asio::awaitable<void> flipTransmitter(uint64_t generation);
  void reply(std::string text, const boost::asio::ip::udp::endpoint& to);
  void sendNow(const std::string& text, const boost::asio::ip::udp::endpoint& to);

  boost::asio::any_io_executor executor_;
  boost::asio::ip::udp::endpoint endpoint_;
  UhfrReceiver receiver_;
  UhfrServerOptions options_;
  LogLine log_;
  Faults faults_;
  boost::asio::ip::udp::socket socket_;
  uint64_t generation_ = 0;  // of the socket: the loops of a closed one end
  std::map<int, Meter> meters_;
};

}  // namespace lintera::sim
