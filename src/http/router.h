#pragma once
// Routes by exact path; "/" catches every path that no other route takes.

#include <functional>
#include <map>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "http/message.h"

namespace lintera {

using Handler = std::function<boost::asio::awaitable<void>(const Request&, Response&)>;

class Router {
 public:
  void route(const std::string& path, Handler handler);
  // The handler for the path: its own route, else the catch-all; null when there is neither.
  const Handler* find(const std::string& path) const;

 private:
  std::map<std::string, Handler> routes_;
};

}  // namespace lintera
