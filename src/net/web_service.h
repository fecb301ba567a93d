#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin::net {

// Web access: "fetch_calendar" (on the worker pool) and "open_url" (the desktop's browser).
std::unique_ptr<Service> startWeb(const ServiceContext& ctx);

}  // namespace vorlin::net
