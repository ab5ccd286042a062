#pragma once

#include "http/router.h"

namespace lintera {

struct Services;

// The route table: the control app's API, then the local panel.
Router newMux(Services& services);

}  // namespace lintera
