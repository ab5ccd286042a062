/*
 * Keeps handlers by sender address and hands each datagram to the ones registered for its sender.
 */
#include "drivers/sender_routes.h"

#include <vector>

namespace lintera {

uint64_t SenderRoutes::add(const boost::asio::ip::address& from, Handler handler) {
  // A multimap lets several listeners share an address; ids start at 1 and are not reused after
  // removal.
  routes_.emplace(from, std::pair{++lastId_, std::move(handler)});
  return lastId_;
}

void SenderRoutes::remove(uint64_t id) {
  std::erase_if(routes_, [id](const auto& route) { return route.second.first == id; });
}

void SenderRoutes::deliver(const boost::asio::ip::address& from, std::string_view datagram) const {
  // A handler removed by an earlier one in this round is still called once more.
  std::vector<Handler> handlers;
  auto [first, last] = routes_.equal_range(from);
  for (auto it = first; it != last; ++it) handlers.push_back(it->second.second);
  for (const auto& handler : handlers) handler(datagram);
}

}  // namespace lintera
