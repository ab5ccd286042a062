/*
 * Keeps one handler per exact path in a map and falls back to the one for "/" when a path has
 * none.
 */
#include "http/router.h"

namespace lintera {

// A second handler for the same path replaces the first.
void Router::route(const std::string& path, Handler handler) { routes_[path] = std::move(handler); }

const Handler* Router::find(const std::string& path) const {
  auto found = routes_.find(path);
  if (found == routes_.end()) found = routes_.find("/");
  return found == routes_.end() ? nullptr : &found->second;
}

}  // namespace lintera
