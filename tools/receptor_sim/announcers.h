#pragma once
// The emulated receivers make themselves known on the network, each from its own
// address: every Shure receiver multicasts its SLP announcement every few seconds,
// and every EW-DX answers multicast DNS queries for its SSC service, its instance and
// its host, and says goodbye when it stops. Used only on its
// executor's thread; destroy it after that executor's loop has stopped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "receptor_sim/announcements.h"

namespace lintera::sim {

struct AnnouncedShure {
  uint32_t address = 0;
  std::string model;
};

class Announcers {
 public:
  using LogLine = std::function<void(std::string_view line)>;

  // Throws boost::system::system_error when a socket cannot be had.
  Announcers(const boost::asio::any_io_executor& executor, std::vector<AnnouncedShure> shure,
             std::vector<SscInstance> ssc, std::chrono::milliseconds every, LogLine log);
  // Each EW-DX says goodbye (its records with a lifetime of 0).
  ~Announcers();
  Announcers(const Announcers&) = delete;
  Announcers& operator=(const Announcers&) = delete;

 private:
  struct Speaker {
    boost::asio::ip::udp::socket socket;
    uint32_t address;
  };
  static Speaker speakerAt(const boost::asio::any_io_executor& executor, uint32_t address, uint16_t port);
  boost::asio::awaitable<void> announceShure();
  boost::asio::awaitable<void> answerQueries();
  boost::asio::awaitable<void> answerUnicastQueries(size_t receiver);
  boost::asio::awaitable<void> answer(size_t receiver, std::string_view query,
                                      const boost::asio::ip::udp::endpoint& querier, bool toGroup);

  std::vector<AnnouncedShure> shure_;
  std::vector<SscInstance> ssc_;
  std::chrono::milliseconds every_;
  LogLine log_;
  std::vector<Speaker> shureSpeakers_;
  std::vector<Speaker> sscSpeakers_;
  boost::asio::ip::udp::socket queries_;
};

}  // namespace lintera::sim
