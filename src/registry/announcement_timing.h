#pragma once

#include <chrono>
#include <cstddef>

#include "core/duration.h"
#include "discovery/ssc_service_query.h"

namespace lintera {

// How a scan probes the receivers that announce themselves.
struct AnnouncementTiming {
  MdnsTiming query;
  // How long an announced receiver has to accept or answer its probe.
  Duration reply = std::chrono::seconds(1);
  size_t probesAtOnce = 32;
};

}  // namespace lintera
