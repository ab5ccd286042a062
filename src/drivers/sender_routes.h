#pragma once
// The listeners of one local UDP port, by the address their datagrams come from: the drivers of
// a protocol whose receivers all answer to the same port of the computer share it this way.

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace lintera {

class SenderRoutes {
 public:
  using Handler = std::function<void(std::string_view datagram)>;

  // The handler hears every datagram from that address until the id is removed.
  uint64_t add(const boost::asio::ip::address& from, Handler handler);
  void remove(uint64_t id);
  bool empty() const { return routes_.empty(); }
  // A handler may end its own or another's listening meanwhile: each is called from a copy.
  void deliver(const boost::asio::ip::address& from, std::string_view datagram) const;

 private:
  std::multimap<boost::asio::ip::address, std::pair<uint64_t, Handler>> routes_;
  uint64_t lastId_ = 0;
};

}  // namespace lintera
