#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin::media {

// "media_current", "media_command" and the "media" event, from the MPRIS players of the
// session bus.
std::unique_ptr<Service> startMedia(const ServiceContext& ctx);

}  // namespace vorlin::media
